// The scene configuration sheet, driven through its widgets.
#include "controller/app_controller.h"

#include "sheets/scene_configuration_sheet.h"
#include "support/controller_bed.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

// Starts the controller on the given settings with one running application. The external display
// joins the scenario before launch(), so the controller starts with it instead of seeing it
// plugged in later.
struct Bed : testing::ControllerBed {
    Bed(const std::string& settings, bool external)
        : ControllerBed(scenarioWith({application("a", "com.a", {statusItem("a")})}), settings.c_str())
    {
        if (external) {
            // auto makes a copy, so the added display reaches the session only when
            // applyScenario() hands the scenario back.
            auto scenario = session().scenario();
            scenario.displays.push_back(virtualmac::ScenarioDisplay{2, false, {1512, 0, 1920, 1080}, true, true});
            session().applyScenario(scenario);
        }
        launch();
    }
    // Reaches the sheet through the profile menu, by the entry's exact title, instead of
    // constructing it. The cast yields null for any other kind of organization sheet, which the
    // expectation reports.
    SceneConfigurationSheet& open()
    {
        const auto menu = controller->features().settingsWindow.makeProfileActionsMenu();
        for (QAction* entry : menu->actions())
            if (entry->text() == QStringLiteral("自动切换…"))
                entry->trigger();
        auto* sheet = qobject_cast<SceneConfigurationSheet*>(controller->features().organizationSheets.organizationSheet());
        EXPECT_NE(sheet, nullptr);
        return *sheet;
    }
    // Reads through a new Store on the same files, so a test sees what was written and not what
    // the controller holds in memory.
    SceneConfiguration saved() { return Store(platform.files).value().additions->scenes; }
};

// The built-in choice is a parameter while the external one is fixed at Q. An ID with no profile
// behind it, such as "gone", plays a deleted profile.
std::string twoProfiles(bool paused, const std::string& internal = "P")
{
    return testing::SettingsBuilder().profile("P", "日常").profile("Q", "会议").seen({"com.a"}).scenes(internal, "Q", paused).json();
}

TEST(scene_sheet, shows_the_stored_choices_the_hint_and_the_display)
{
    struct Case {
        const char* name;
        std::string settings;
        bool external;
        std::string internal;
        bool hint;
        std::string footer;
    };
    const std::vector<Case> cases = {
        {"two profiles, built-in screen", twoProfiles(false), false, "日常", false, "当前仅内置屏"},
        {"a deleted profile shows 不切换", twoProfiles(false, "gone"), true, "不切换", false, "当前已连接外屏"},
        {"one profile", testing::SettingsBuilder().profile("P", "日常").seen({"com.a"}).json(), false, "不切换", true, "当前仅内置屏"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bed bed(c.settings, c.external);
        SceneConfigurationSheet& sheet = bed.open();
        EXPECT_EQ(sheet.internalChoice()->currentText().toStdString(), c.internal);
        // hint() is null when there are two profiles, so its presence is compared before its text
        // is read.
        EXPECT_EQ(sheet.hint() != nullptr, c.hint);
        if (sheet.hint()) {
            EXPECT_EQ(sheet.hint()->text().toStdString(), "可先通过配置选项新建布局副本，再为不同环境选择。");
        }
        EXPECT_EQ(sheet.footer()->text().toStdString(), c.footer);
        sheet.cancel();
    }
}

TEST(scene_sheet, saving_keeps_or_clears_the_pause_and_stores_only_real_profiles)
{
    {
        SCOPED_TRACE("only the external profile changes: the pause stays");
        Bed bed(twoProfiles(true), false);
        SceneConfigurationSheet& sheet = bed.open();
        // Profiles start at index 1 in stored order, so this moves the external choice from Q to
        // P.
        sheet.externalChoice()->setCurrentIndex(1);  // 日常
        QTest::keyClick(&sheet, Qt::Key_Return);
        EXPECT_EQ(bed.controller->features().organizationSheets.organizationSheet(), nullptr);
        const SceneConfiguration saved = bed.saved();
        EXPECT_EQ(saved.externalProfileID, "P");
        EXPECT_TRUE(saved.manuallyPaused);
        EXPECT_TRUE(saved.enabled);
    }
    {
        SCOPED_TRACE("switching it off clears the pause; a deleted profile is saved as absent");
        Bed bed(twoProfiles(true, "gone"), false);
        SceneConfigurationSheet& sheet = bed.open();
        // The stored scenes start enabled, as the block above shows by saving without touching the
        // switch, so one click means off.
        QTest::mouseClick(sheet.enabledSwitch(), Qt::LeftButton);
        QTest::keyClick(&sheet, Qt::Key_Return);
        const SceneConfiguration saved = bed.saved();
        EXPECT_FALSE(saved.enabled);
        EXPECT_FALSE(saved.manuallyPaused);
        EXPECT_EQ(saved.internalProfileID, std::nullopt);
    }
}

// Saved with an external display connected: the scene is evaluated once the sheet has ended.
TEST(scene_sheet, the_new_configuration_is_applied_after_the_sheet)
{
    Bed bed(testing::SettingsBuilder().profile("P", "日常").profile("Q", "会议").seen({"com.a"}).json(), true);
    SceneConfigurationSheet& sheet = bed.open();
    // No scenes are stored in these settings, so here the same click turns switching on.
    QTest::mouseClick(sheet.enabledSwitch(), Qt::LeftButton);
    sheet.externalChoice()->setCurrentIndex(2);  // 会议
    QTest::keyClick(&sheet, Qt::Key_Return);
    // The queue is drained before looking, because the switch need not happen within the key press
    // itself.
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(bed.controller->store().value().activeID, "Q");
}

TEST(scene_sheet, a_failed_save_keeps_it_open_and_changes_nothing)
{
    Bed bed(twoProfiles(false), false);
    const Settings before = bed.controller->store().value();
    SceneConfigurationSheet& sheet = bed.open();
    QTest::mouseClick(sheet.enabledSwitch(), Qt::LeftButton);
    // Armed only after launch and after the sheet is open, so that the failure meets the sheet's
    // save and not the start-up. The click before it gives the save a change to lose.
    bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(bed.controller->features().organizationSheets.organizationSheet(), &sheet);
    EXPECT_EQ(bed.controller->store().value(), before);
    EXPECT_EQ(bed.saved(), before.additions->scenes);
}

}  // namespace
}  // namespace lilanbao
