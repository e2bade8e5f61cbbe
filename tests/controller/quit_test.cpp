// Quitting while the user is in the middle of something: a quit chosen from a menu is refused
// over an open sheet, while the system's request to end (a signal) cancels what is open and ends.
#include "controller/app_controller.h"

#include "settings_window/settings_window.h"
#include "sheets/batch_organization_sheet.h"
#include "sheets/group_editor_button.h"
#include "sheets/group_editor_sheet.h"
#include "support/controller_bed.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

constexpr const char* sheetRefusal = "请先保存或取消正在编辑的设置，再退出或安装更新";

virtualmac::Scenario desk()
{
    return scenarioWith({application("a", "com.a", {statusItem("a")}), application("b", "com.b", {statusItem("b")}),
                         application("c", "com.c", {statusItem("c")})});
}

struct Bed : testing::ControllerBed {
    Bed()
        : ControllerBed(desk(), testing::SettingsBuilder().profile("P", "默认配置", {{"com.a", "收纳"}, {"com.b", "隐藏"}}).json().c_str())
    {
        launch();
        EXPECT_TRUE(session().switchedOff("a"));
        EXPECT_TRUE(session().switchedOff("b"));
    }

    std::string settingsOnDisk() const
    {
        return testing::readFile(*platform.files.applicationSupportFolder() / "理栏宝" / "settings.json");
    }

    // The group editor with a group made and not yet saved.
    GroupEditorSheet& groupEditorWithADraft()
    {
        controller->features().organizationSheets.editGroupsClicked();
        auto* sheet = qobject_cast<GroupEditorSheet*>(controller->features().organizationSheets.organizationSheet());
        EXPECT_NE(sheet, nullptr);
        platform.dialogs.alertAnswers.push_back({0, "工作"});
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
        EXPECT_EQ(sheet->draft().groups.size(), 1u);
        return *sheet;
    }

    bool allSwitchesOn() { return !session().switchedOff("a") && !session().switchedOff("b") && !session().switchedOff("c"); }
};

TEST(quit, a_signal_cancels_every_open_sheet_and_quits_with_every_switch_on)
{
    const struct {
        const char* name;
        std::function<void(Bed&)> open;
    } cases[] = {
        {"group editor with a draft", [](Bed& bed) { bed.groupEditorWithADraft(); }},
        {"batch sheet with choices",
         [](Bed& bed) {
             bed.controller->features().organizationSheets.batchOrganizationClicked();
             auto* sheet = qobject_cast<BatchOrganizationSheet*>(bed.controller->features().organizationSheets.organizationSheet());
             ASSERT_NE(sheet, nullptr);
             QTest::mouseClick(sheet->rowBox(0), Qt::LeftButton);
         }},
        {"a name prompt on the group editor",
         [](Bed& bed) {
             GroupEditorSheet& sheet = bed.groupEditorWithADraft();
             bed.platform.dialogs.holdAnswers = true;
             QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
             ASSERT_EQ(bed.platform.dialogs.heldCount(), 1u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bed bed;
        const std::string before = bed.settingsOnDisk();
        c.open(bed);
        ASSERT_TRUE(bed.controller->features().organizationSheets.organizationSheet());

        bed.controller->requestQuitBySignal();
        bed.dispatch().runUntilIdle();
        EXPECT_EQ(bed.controller->features().organizationSheets.organizationSheet(), nullptr) << "closed as 取消 closes it";
        EXPECT_EQ(bed.settingsOnDisk(), before) << "nothing of the draft saved";
        EXPECT_EQ(bed.quits, 1);
        EXPECT_EQ(bed.exitStatus, 0);
        EXPECT_TRUE(bed.allSwitchesOn());
    }
}

TEST(quit, a_second_signal_ends_even_when_the_switches_cannot_be_restored)
{
    Bed bed;
    // The grant is gone: nothing can be switched back on by this process.
    auto other = std::make_unique<AppController>(bed.platform.platform);
    std::optional<int> status;
    other->setQuitHandler([&](int code) { status = code; });
    std::filesystem::remove(*bed.platform.files.applicationSupportFolder() / "理栏宝" / "menu-bar-access.bookmark");

    other->requestQuitBySignal();
    bed.dispatch().runUntilIdle();
    EXPECT_FALSE(status) << "the first signal is refused like a quit, with the reason shown";
    EXPECT_EQ(other->message().toStdString(), "未能恢复菜单栏图标，请检查收纳授权后再次退出");

    other->requestQuitBySignal();
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(status, Quitting::unrestoredExitStatus);
    const auto journal = testing::readFile(*bed.platform.files.applicationSupportFolder() / "理栏宝" / "visibility-recovery.json");
    EXPECT_EQ(journal, R"(["com.a","com.b"])") << "left for the next start";

    // With the grant back in time, the second signal restores and ends normally.
    Bed again;
    auto third = std::make_unique<AppController>(again.platform.platform);
    std::optional<int> thirdStatus;
    third->setQuitHandler([&](int code) { thirdStatus = code; });
    const auto bookmark = *again.platform.files.applicationSupportFolder() / "理栏宝" / "menu-bar-access.bookmark";
    const std::string grant = testing::readFile(bookmark);
    std::filesystem::remove(bookmark);
    third->requestQuitBySignal();
    again.dispatch().runUntilIdle();
    EXPECT_FALSE(thirdStatus);
    testing::writeFile(bookmark, grant);
    third->requestQuitBySignal();
    again.dispatch().runUntilIdle();
    EXPECT_EQ(thirdStatus, 0);
    EXPECT_TRUE(again.allSwitchesOn());
}

// Something open that a signal cannot close refuses the first signal like a quit; the second ends
// the process anyway, and since every switch could be put back on, with status 0: 75 is kept for
// switches left off.
TEST(quit, a_second_signal_over_what_will_not_close_ends_with_status_0_once_every_switch_is_on)
{
    Bed bed;
    bed.platform.dialogs.holdAnswers = true;
    bed.platform.dialogs.refusesCancel = true;
    bed.controller->features().configurationFiles.exportClicked();
    ASSERT_EQ(bed.platform.dialogs.heldCount(), 1u);

    bed.controller->requestQuitBySignal();
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(bed.quits, 0);
    EXPECT_EQ(bed.controller->message().toStdString(), sheetRefusal);
    EXPECT_TRUE(bed.session().switchedOff("a")) << "nothing released while refused";

    bed.controller->requestQuitBySignal();
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(bed.quits, 1);
    EXPECT_EQ(bed.exitStatus, 0);
    EXPECT_TRUE(bed.allSwitchesOn());
    const auto journal = testing::readFile(*bed.platform.files.applicationSupportFolder() / "理栏宝" / "visibility-recovery.json");
    EXPECT_EQ(journal, "[]");
}

TEST(quit, a_quit_from_the_menu_over_a_sheet_is_refused_with_the_sheet_in_front_and_the_reason_kept)
{
    Bed bed;
    bed.controller->showWindow();
    GroupEditorSheet& sheet = bed.groupEditorWithADraft();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));

    bed.controller->requestQuit();
    EXPECT_EQ(bed.quits, 0);
    EXPECT_TRUE(sheet.isVisible()) << "the draft is still being edited";
    EXPECT_EQ(QApplication::activeWindow(), &sheet) << "the sheet, not the window it blocks, is in front";
    // The scan and the visibility update that showing the window starts do not replace it.
    bed.dispatch().advance(2.0);
    EXPECT_EQ(bed.controller->message().toStdString(), sheetRefusal);
    EXPECT_EQ(bed.controller->window()->message->text().toStdString(), sheetRefusal);
    EXPECT_TRUE(bed.session().switchedOff("a")) << "nothing was released";
    // Nor does what a later action says (a refresh from the menu bar).
    bed.controller->features().settingsWindow.refreshClicked();
    EXPECT_EQ(bed.controller->message().toStdString(), sheetRefusal);

    // Once the sheet is gone the line tells the usual state again, and a quit goes through.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(bed.controller->features().organizationSheets.organizationSheet(), nullptr);
    EXPECT_NE(bed.controller->message().toStdString(), sheetRefusal);
    bed.controller->requestQuit();
    EXPECT_EQ(bed.quits, 1);
}

}  // namespace
}  // namespace lilanbao
