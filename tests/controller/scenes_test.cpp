// Switching the active profile when a display is plugged in or removed.
#include "controller/app_controller.h"

#include "settings_window/item_table.h"
#include "support/controller_bed.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

std::string settingsWith(bool paused, const std::string& externalProfile = "E")
{
    return testing::SettingsBuilder()
        .profile("I", "内置", {{"com.a", "收纳"}})
        .profile("E", "外接")
        .seen({})
        .scenes("I", externalProfile, paused)
        .json();
}

struct Bed : testing::ControllerBed {
    explicit Bed(const std::string& settings)
        : ControllerBed(scenarioWith({application("a", "com.a", {statusItem("a")})}), settings.c_str())
    {
        launch();
    }
    // The profile in force in memory. Tests that care about the disk read a new Store on the bed's
    // files instead.
    std::string active() const { return controller->store().value().activeID; }
};

TEST(scenes, a_burst_of_display_changes_switches_once_after_it_settles)
{
    Bed bed(settingsWith(false));
    ASSERT_EQ(bed.active(), "I");
    ASSERT_TRUE(bed.session().switchedOff("a"));
    bed.plugMonitor(true);
    // On a clock starting at the first plug, the changes fall at 0, 0.4 and 0.8 s. Each one
    // restarts the 0.6 s wait, so the switch is due at 1.4 s: the next check looks at 1.39 s and
    // the one after it at 1.41 s.
    bed.dispatch().advance(0.4);
    bed.plugMonitor(false);
    bed.dispatch().advance(0.4);
    bed.plugMonitor(true);
    bed.dispatch().advance(0.59);
    EXPECT_EQ(bed.active(), "I") << "0.6 s after the last change, not before";
    bed.dispatch().advance(0.02);
    EXPECT_EQ(bed.active(), "E");
    EXPECT_EQ(Store(bed.platform.files).value().activeID, "E") << "saved";
    // The profile is already active here; the extra time lets the delayed writes of its positions
    // run.
    bed.dispatch().advance(2);
    EXPECT_FALSE(bed.session().switchedOff("a")) << "the new profile's positions are applied";

    bed.plugMonitor(false);
    bed.dispatch().advance(0.7);
    EXPECT_EQ(bed.active(), "I");
}

TEST(scenes, a_switch_waits_for_a_reveal_to_end)
{
    Bed bed(settingsWith(false));
    // The reveal starts before the display change. One second is longer than the 0.6 s wait, so by
    // the first check the switch is due and only the reveal holds it.
    bed.controller->features().temporaryReveals.revealCollected();
    bed.plugMonitor(true);
    bed.dispatch().advance(1);
    EXPECT_EQ(bed.active(), "I");
    EXPECT_TRUE(bed.controller->features().sceneSwitching.waiting());
    // No time is advanced after this call, so the held switch has to run inside it.
    bed.controller->features().temporaryReveals.hideAgain();
    EXPECT_EQ(bed.active(), "E") << "right after the icons are hidden again";
    EXPECT_FALSE(bed.controller->features().sceneSwitching.waiting());
}

TEST(scenes, a_switch_waits_for_an_open_sheet)
{
    Bed bed(settingsWith(false));
    // The batch organization sheet stands in for every sheet the feature opens through
    // organizationSheet(): it has nothing to do with scenes and still holds the switch.
    bed.controller->features().organizationSheets.batchOrganizationClicked();
    QDialog* sheet = bed.controller->features().organizationSheets.organizationSheet();
    ASSERT_NE(sheet, nullptr);
    bed.plugMonitor(true);
    bed.dispatch().advance(1);
    EXPECT_EQ(bed.active(), "I");
    EXPECT_TRUE(bed.controller->features().sceneSwitching.waiting());
    sheet->reject();
    EXPECT_EQ(bed.active(), "E") << "the switch that waited runs when the sheet ends";
    EXPECT_FALSE(bed.controller->features().sceneSwitching.waiting());
}

TEST(scenes, paused_switching_waits_and_resuming_switches_at_once)
{
    Bed bed(settingsWith(true));
    // With the pause stored, the external display settles and is past its wait, yet the profile
    // stays.
    bed.plugMonitor(true);
    bed.dispatch().advance(1);
    EXPECT_EQ(bed.active(), "I");

    const auto menu = bed.controller->features().settingsWindow.makeProfileActionsMenu();
    QAction* resume = nullptr;
    for (QAction* entry : menu->actions())
        if (entry->text() == QStringLiteral("恢复自动切换"))
            resume = entry;
    ASSERT_NE(resume, nullptr);
    // The clock is not moved after this. The display settled long ago, so resuming evaluates the
    // scene directly instead of starting another 0.6 s wait.
    resume->trigger();
    EXPECT_FALSE(bed.controller->store().value().additions->scenes.manuallyPaused);
    EXPECT_EQ(bed.active(), "E");
    EXPECT_EQ(bed.controller->window()->profileLabel->text().toStdString(), "当前配置 · 自动切换");
}

TEST(scenes, no_switch_to_a_deleted_profile_or_when_saving_fails)
{
    {
        // The inner scope ends this controller before the next one starts.
        Bed bed(settingsWith(false, "gone"));
        bed.plugMonitor(true);
        bed.dispatch().advance(1);
        EXPECT_EQ(bed.active(), "I");
    }
    Bed bed(settingsWith(false));
    bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
    bed.plugMonitor(true);
    bed.dispatch().advance(1);
    EXPECT_EQ(bed.active(), "I") << "the previous settings stay in force";
    EXPECT_EQ(bed.controller->message().toStdString(), "保存失败，请检查磁盘权限后重试");
}

// A display change while an alert is open: timers run in the alert's own event loop.
TEST(scenes, a_switch_waits_for_an_open_alert_and_deleting_takes_the_profile_the_alert_named)
{
    Bed bed(settingsWith(false));
    bed.platform.dialogs.alertAnswers.push_back({1, ""});  // "删除"
    // Runs while the alert is open, in place of its nested event loop, so it must be set before
    // deleteProfile(). One second is past the 0.6 s wait; a switch let through here would make E
    // active and the confirmed deletion would hit the wrong profile.
    bed.platform.dialogs.whileShown = [&] {
        bed.plugMonitor(true);
        bed.dispatch().advance(1);
        EXPECT_EQ(bed.active(), "I") << "no switch under an open alert";
    };
    bed.controller->features().profiles.deleteProfile();
    // Cleared so that a later alert does not plug the monitor in again.
    bed.platform.dialogs.whileShown = nullptr;
    ASSERT_EQ(bed.platform.dialogs.alertsShown.size(), 1u);
    EXPECT_EQ(bed.platform.dialogs.alertsShown[0].messageText, "删除配置“内置”？");
    const Settings saved = Store(bed.platform.files).value();
    ASSERT_EQ(saved.profiles.size(), 1u);
    EXPECT_EQ(saved.profiles[0].name, "外接") << "the profile the alert named is the one deleted";
    EXPECT_FALSE(bed.controller->features().sceneSwitching.waiting()) << "the held-back switch ran when the alert ended";
}

TEST(scenes, profile_alerts_change_nothing_when_another_profile_became_active_meanwhile)
{
    struct Case {
        const char* name;
        std::function<void(AppController&)> open;
        AlertResponse answer;
    };
    // Both answers confirm: button 1 deletes, button 0 with a name creates. Acting on them would
    // leave one or three profiles, so a count of two shows that the answer was dropped.
    const std::vector<Case> cases = {
        {"delete", [](AppController& c) { c.features().profiles.deleteProfile(); }, {1, ""}},
        {"new", [](AppController& c) { c.features().profiles.addProfile(); }, {0, "副本"}},
    };
    for (const Case& c : cases) {
        // Automatic switching is paused, so the change of profile comes from profileChanged()
        // alone, as if the user had picked the second entry, E.
        Bed bed(settingsWith(true));
        bed.platform.dialogs.alertAnswers.push_back(c.answer);
        bed.platform.dialogs.whileShown = [&] { bed.controller->features().profiles.profileChanged(1); };
        c.open(*bed.controller);
        const Settings saved = Store(bed.platform.files).value();
        EXPECT_EQ(saved.profiles.size(), 2u) << c.name;
        EXPECT_EQ(saved.activeID, "E") << c.name;
    }
}

// A sheet-style alert answers later, from the event loop, while a display is plugged in.
TEST(scenes, a_switch_waits_for_a_window_modal_alert_and_runs_when_it_is_answered)
{
    Bed bed(settingsWith(false));
    ASSERT_FALSE(bed.controller->features().itemList.rows().empty());
    // The click below addresses row 0, so the row is checked first to be the one for com.a.
    ASSERT_EQ(bed.controller->features().itemList.rows()[0]->bundleID, "com.a");
    // With answers held, the click returns while the alert is still unanswered. answerHeld()
    // delivers the queued answer later.
    bed.platform.dialogs.holdAnswers = true;
    bed.platform.dialogs.alertAnswers.push_back({1, ""});  // "删除"
    bed.controller->window()->table->cellControl(0, ItemListModel::deleteColumn)->findChild<QToolButton*>()->click();
    ASSERT_EQ(bed.platform.dialogs.heldCount(), 1u);

    bed.plugMonitor(true);
    bed.dispatch().advance(1);
    EXPECT_EQ(bed.active(), "I") << "no switch while the alert is open";
    EXPECT_TRUE(bed.controller->features().sceneSwitching.waiting());

    bed.platform.dialogs.answerHeld();
    const Settings saved = Store(bed.platform.files).value();
    // excludedBundles is optional, so it is tested before it is searched. profiles[0] is I: the
    // deletion has to land there before the held switch makes E active.
    EXPECT_TRUE(saved.profiles[0].excludedBundles && saved.profiles[0].excludedBundles->contains("com.a"))
        << "deleted from the profile the alert was shown for";
    EXPECT_EQ(bed.active(), "E") << "the held-back switch ran once the alert ended";
    EXPECT_FALSE(bed.controller->features().sceneSwitching.waiting());
}

}  // namespace
}  // namespace lilanbao
