// The group editor sheet, driven through its widgets as a person uses it.
#include "controller/app_controller.h"

#include "drawer/collection_drawer.h"
#include "sheets/group_editor_button.h"
#include "sheets/group_editor_sheet.h"
#include "sheets/group_editor_theme.h"
#include "support/controller_bed.h"
#include "support/popup_choice.h"
#include "support/qt_wait.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

// `count` collected applications app0…, with app0 in G1 and app1 in G2 when `grouped`.
struct Bed : testing::ControllerBed {
    // scenario() and settings() are static because they run before the base exists. The string
    // behind c_str() is a temporary that lives only until the base constructor returns.
    explicit Bed(int count, bool grouped = true, bool scenes = false)
        : ControllerBed(scenario(count), settings(count, grouped, scenes).c_str())
    {
        launch();
    }

    // A count of 3 gives five applications with six status items, of which the sheet is expected
    // to list four: app0 to app2, and twins once.
    static virtualmac::Scenario scenario(int count)
    {
        std::vector<virtualmac::ScenarioApplication> apps;
        for (int i = 0; i < count; ++i)
            apps.push_back(application("app" + std::to_string(i), "com.app" + std::to_string(i), {statusItem("app" + std::to_string(i))}));
        // Two items of one application, and an item of the system's own.
        apps.push_back(application("twins", "com.twins", {statusItem("t1"), statusItem("t2")}));
        apps.push_back(application("sys", "com.apple.system", {statusItem("sys")}));
        return scenarioWith(apps);
    }

    // The system's application is put in 收纳 like the others, so its absence from the sheet cannot
    // be due to its position. With scenes, P is expected to give way to Q when a second display
    // appears.
    static std::string settings(int count, bool grouped, bool scenes)
    {
        std::map<std::string, std::string> sections{{"com.twins", "收纳"}, {"com.apple.system", "收纳"}};
        for (int i = 0; i < count; ++i)
            sections["com.app" + std::to_string(i)] = "收纳";
        testing::SettingsBuilder builder;
        builder.profile("P", "日常", sections).profile("Q", "工作");
        if (scenes)
            builder.seen({}).scenes("P", "Q");
        // The builder's JSON is read back into a struct so that the groups can be set on it, then
        // written out again. Each membership leads from a bundle to a group's id, not to its name.
        // app2 and twins stay without a group, and a grouped bed needs a count of at least 2 for
        // both members to exist.
        Settings built = settings_document::read(builder.json()).value();
        if (grouped)
            built.profiles[0].organization = CollectionOrganization{{{"g1", "G1"}, {"g2", "G2"}}, {{"com.app0", "g1"}, {"com.app1", "g2"}}};
        return settings_document::write(built);
    }

    // Uses EXPECT because an ASSERT cannot stand in a function that returns a value. It waits for
    // the window to become active, so that later key presses and focus checks act on this sheet.
    // Use the reference only while the sheet is open.
    GroupEditorSheet& open()
    {
        controller->features().organizationSheets.editGroupsClicked();
        auto* sheet = qobject_cast<GroupEditorSheet*>(controller->features().organizationSheets.organizationSheet());
        EXPECT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet && sheet->isVisible());
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        return *sheet;
    }
    static std::vector<std::string> shownNames(const GroupEditorSheet& sheet)
    {
        std::vector<std::string> names;
        for (const OrganizationRow& row : sheet.shown())
            names.push_back(row.name);
        return names;
    }
    static std::string tabTitle(const GroupEditorSheet& sheet, const std::string& id) { return sheet.tab(id)->text().toStdString(); }
    void answerPrompt(const std::string& text) { platform.dialogs.alertAnswers.push_back({0, text}); }
};

TEST(group_editor, without_groups_one_tab_lists_every_collected_application_once)
{
    Bed bed(3, false);
    GroupEditorSheet& sheet = bed.open();
    EXPECT_EQ(sheet.displayedGroupIDs(), std::vector<std::string>{group_editor_theme::ungroupedID});
    EXPECT_EQ(Bed::shownNames(sheet), (std::vector<std::string>{"app0", "app1", "app2", "twins"}))
        << "one row for the two items of one application, none for the system's own";
    EXPECT_EQ(Bed::tabTitle(sheet, group_editor_theme::ungroupedID), "未分组  4");
    EXPECT_FALSE(sheet.optionsButton()->isEnabled());
    EXPECT_EQ(sheet.countLabel()->text().toStdString(), "4 项");
    EXPECT_FALSE(sheet.emptyLabel()->isVisible());
}

TEST(group_editor, tabs_follow_clicks_and_arrow_keys_wrapping_around)
{
    Bed bed(3);
    GroupEditorSheet& sheet = bed.open();
    EXPECT_EQ(sheet.displayedGroupIDs(), (std::vector<std::string>{group_editor_theme::ungroupedID, "g1", "g2"}));
    EXPECT_EQ(sheet.selectedID(), "g1") << "the first group is selected at start";
    EXPECT_EQ(Bed::shownNames(sheet), std::vector<std::string>{"app0"});
    EXPECT_EQ(Bed::tabTitle(sheet, "g1"), "G1  1");
    // app2 and twins have no membership. A tab counts applications, so twins adds one and not two.
    EXPECT_EQ(Bed::tabTitle(sheet, group_editor_theme::ungroupedID), "未分组  2");

    QTest::mouseClick(sheet.tab("g2"), Qt::LeftButton);
    EXPECT_EQ(sheet.selectedID(), "g2");
    EXPECT_TRUE(sheet.tab("g2")->isChecked());
    EXPECT_FALSE(sheet.tab("g1")->isChecked());
    EXPECT_FALSE(sheet.tab("g2")->showsFocusBorder()) << "a click shows no keyboard mark";

    // The tabs stand in the order 未分组, g1, g2, so Right from g2 wraps to the first, and Left from
    // there leads back to g2.
    QTest::keyClick(sheet.tab("g2"), Qt::Key_Right);
    // selectedID is empty for the 未分组 tab, although the tab itself is looked up by ungroupedID.
    EXPECT_EQ(sheet.selectedID(), std::nullopt) << "past the last tab comes the first";
    EXPECT_TRUE(sheet.tab(group_editor_theme::ungroupedID)->showsFocusBorder());
    QTest::keyClick(sheet.tab(group_editor_theme::ungroupedID), Qt::Key_Left);
    EXPECT_EQ(sheet.selectedID(), "g2");
    EXPECT_TRUE(sheet.tab("g2")->isChecked()) << "arrows select without toggling the tab they leave";
    QTest::mouseClick(sheet.tab("g2"), Qt::LeftButton);
    EXPECT_FALSE(sheet.tab("g2")->showsFocusBorder()) << "a click removes the keyboard mark";
}

TEST(group_editor, names_are_checked_before_they_are_taken)
{
    struct Case {
        const char* name;
        bool rename;  // rename the selected G1, else create
        std::string typed;
        bool accepted;
    };
    // Twenty characters pass and twenty-one do not. Each of these takes three bytes in UTF-8, so
    // the accepted name is 60 bytes long: the limit counts characters, not bytes. Renaming G1 to
    // G1 shows that the check for duplicates has to leave out the group being renamed.
    const std::vector<Case> cases = {
        {"its own name on rename", true, "G1", true},
        {"another group's name", true, "G2", false},
        {"twenty characters", false, "一二三四五六七八九十一二三四五六七八九十", true},
        {"twenty-one characters", false, "一二三四五六七八九十一二三四五六七八九十一", false},
        {"reserved 全部", false, "全部", false},
        {"reserved 未分组", false, "未分组", false},
        {"only white space", false, "   ", false},
        {"trimmed", false, "  新组 ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bed bed(3);
        GroupEditorSheet& sheet = bed.open();
        int refusals = 0;
        QObject::connect(&sheet, &GroupEditorSheet::nameRefused, [&] { ++refusals; });
        bed.answerPrompt(c.typed);
        if (c.rename)
            sheet.renameGroup();
        else
            QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
        ASSERT_FALSE(bed.platform.dialogs.alertsShown.empty());
        EXPECT_EQ(bed.platform.dialogs.alertsShown.back().messageText, c.rename ? "重命名分组" : "新建分组");
        EXPECT_EQ(refusals, c.accepted ? 0 : 1);
        const std::size_t groups = sheet.draft().groups.size();
        // Only an accepted creation adds a group, 2 + 1 = 3. An accepted rename leaves two, and so
        // does a refusal.
        EXPECT_EQ(groups, c.accepted && !c.rename ? 3u : 2u);
        if (c.accepted && !c.rename) {
            // A new group goes to the end of the list, so back() is the one just made. Its name is
            // compared after trimming: "  新组 " has to be kept as "新组".
            EXPECT_EQ(sheet.selectedID(), sheet.draft().groups.back().id) << "a new group is selected";
            EXPECT_EQ(sheet.draft().groups.back().name, QString::fromStdString(c.typed).trimmed().toStdString());
        }
    }
}

TEST(group_editor, moving_deleting_and_saving_through_the_widgets)
{
    Bed bed(3);
    GroupEditorSheet& sheet = bed.open();
    // app0 from G1 to G2 with its row's popup.
    auto* popup = sheet.members()->cellWidget(0, 1)->findChild<QComboBox*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->currentText(), QStringLiteral("G1"));
    // The entries are 未分组, G1 and G2, so index 2 is G2. QComboBox sends activated only for a
    // user's choice, not for setCurrentIndex, so the signal is emitted by hand.
    popup->setCurrentIndex(2);
    emit popup->activated(2);
    QApplication::processEvents();
    EXPECT_TRUE(sheet.shown().empty()) << "the row left the G1 list";
    EXPECT_TRUE(sheet.emptyLabel()->isVisible() || !sheet.isVisible());
    EXPECT_EQ(Bed::tabTitle(sheet, "g1"), "G1  0");
    EXPECT_EQ(Bed::tabTitle(sheet, "g2"), "G2  2");

    // Deleting G2 (selected) sends its applications back to 未分组.
    QTest::mouseClick(sheet.tab("g2"), Qt::LeftButton);
    // deleteGroup acts on the selected tab, hence the click before it. G1 is already empty and G2
    // held app0 and app1, so with both set free all four rows are in 未分组.
    sheet.deleteGroup();
    EXPECT_EQ(sheet.selectedID(), std::nullopt);
    EXPECT_EQ(Bed::shownNames(sheet), (std::vector<std::string>{"app0", "app1", "app2", "twins"}));
    EXPECT_EQ(bed.controller->store().value().profiles[0].organization->groups.size(), 2u) << "nothing saved before 完成";

    // Return presses 完成: saved, closed, and the drawer shows the one group left.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(bed.controller->features().organizationSheets.organizationSheet(), nullptr);
    // A new Store reads the file afresh, so this checks what was written to disk and not the
    // controller's copy in memory.
    const Settings saved = Store(bed.platform.files).value();
    ASSERT_TRUE(saved.profiles[0].organization);
    EXPECT_EQ(saved.profiles[0].organization->groups, (std::vector<CollectionGroup>{{"g1", "G1"}}));
    // G1 lost its only member to G2 before G2 was deleted, so no membership is left.
    EXPECT_TRUE(saved.profiles[0].organization->memberships.empty());
}

// Arrows on a row's closed popup open it, as on a Mac; only Return in the open list moves the
// application, and the focus then rests on the popup now in its place, which a further arrow
// again only opens.
TEST(group_editor, arrows_on_a_closed_row_popup_open_it_and_only_return_moves_the_application)
{
    Bed bed(3);
    GroupEditorSheet& sheet = bed.open();
    QTest::mouseClick(sheet.tab(group_editor_theme::ungroupedID), Qt::LeftButton);
    ASSERT_EQ(Bed::shownNames(sheet), (std::vector<std::string>{"app2", "twins"}));
    // Looks the popup up anew on each call, because the rows change after a move and an earlier
    // pointer may belong to a row that is gone.
    const auto rowPopup = [&](int row) { return sheet.members()->cellWidget(row, 1)->findChild<QComboBox*>(); };
    QComboBox* popup = rowPopup(0);
    popup->setFocus(Qt::TabFocusReason);

    QTest::keyClick(popup, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(Bed::shownNames(sheet), (std::vector<std::string>{"app2", "twins"})) << "an arrow moved app2";
    // The list opens through the event loop, so the test waits until it is active before it sends
    // keys to the view.
    ASSERT_TRUE(testing::processEventsUntil([&] { return testing::popupListActive(*popup); }, 2000)) << "the arrow opens the popup";
    // From 未分组 at index 0, two steps lead past G1 to G2 at index 2. Had an arrow moved the
    // application at once, the first step would have put app2 into G1 and left G2 out of reach.
    QTest::keyClick(popup->view(), Qt::Key_Down);
    QTest::keyClick(popup->view(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(Bed::shownNames(sheet), (std::vector<std::string>{"app2", "twins"})) << "nothing moves before Return";
    QTest::keyClick(popup->view(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Bed::shownNames(sheet), std::vector<std::string>{"twins"});
    EXPECT_EQ(Bed::tabTitle(sheet, "g1"), "G1  1") << "the second group is reached by arrowing past the first";
    EXPECT_EQ(Bed::tabTitle(sheet, "g2"), "G2  2");

    // app2 has left, so row 0 now belongs to twins. The next arrow would move twins if an arrow on
    // a closed popup changed its value.
    QComboBox* next = rowPopup(0);
    EXPECT_EQ(QApplication::focusWidget(), next) << "the focus rests on the row now in its place";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(Bed::shownNames(sheet), std::vector<std::string>{"twins"}) << "a further arrow moved the next application";
    EXPECT_EQ(Bed::tabTitle(sheet, "g1"), "G1  1");
    next->hidePopup();
}

TEST(group_editor, a_failed_save_keeps_the_sheet_open_and_the_settings_unchanged)
{
    Bed bed(3);
    const std::string onDisk = testing::readFile(*bed.platform.files.applicationSupportFolder() / "理栏宝" / "settings.json");
    const Settings inMemory = bed.controller->store().value();
    GroupEditorSheet& sheet = bed.open();
    // G1 is selected on opening, so this deletes G1 and makes the draft differ from the saved
    // settings.
    sheet.deleteGroup();
    bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(bed.controller->features().organizationSheets.organizationSheet(), &sheet);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(testing::readFile(*bed.platform.files.applicationSupportFolder() / "理栏宝" / "settings.json"), onDisk);
    EXPECT_EQ(bed.controller->store().value(), inMemory);
    EXPECT_EQ(bed.controller->message().toStdString(), "保存失败，请检查磁盘权限后重试");
    ASSERT_FALSE(bed.platform.dialogs.alertsShown.empty());
    EXPECT_EQ(bed.platform.dialogs.alertsShown.back().messageText, "未能保存更改");
    EXPECT_EQ(bed.platform.dialogs.alertsShown.back().informativeText, "请检查磁盘空间与文件权限，然后重试。");

    // The disk works again before Escape, so unchanged settings afterwards show that cancelling
    // drops the draft, and not that a write was refused once more.
    bed.platform.faulty.heal();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(bed.controller->features().organizationSheets.organizationSheet(), nullptr) << "取消 (Escape) closes it";
    EXPECT_EQ(bed.controller->store().value(), inMemory);
}

TEST(group_editor, a_profile_switch_meanwhile_makes_done_do_nothing)
{
    Bed bed(3);
    GroupEditorSheet& sheet = bed.open();
    sheet.deleteGroup();
    ASSERT_TRUE(bed.controller->store().update([](Settings& settings) { settings.activeID = "Q"; }));
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(bed.controller->features().organizationSheets.organizationSheet(), &sheet) << "it stays open and can only be cancelled";
    // Profile 0 is P, read from disk. Both its groups are still there, so the draft without G1 was
    // not written to it.
    EXPECT_EQ(Store(bed.platform.files).value().profiles[0].organization->groups.size(), 2u);
}

TEST(group_editor, one_sheet_at_a_time_and_no_quit_while_it_is_open)
{
    Bed bed(3);
    GroupEditorSheet& sheet = bed.open();
    bed.controller->features().organizationSheets.editGroupsClicked();
    EXPECT_EQ(bed.controller->features().organizationSheets.organizationSheet(), &sheet) << "a second request does nothing";
    EXPECT_FALSE(bed.controller->applicationShouldTerminate());
    EXPECT_EQ(bed.controller->message().toStdString(), "请先保存或取消正在编辑的设置，再退出或安装更新");
    // The refusal has to come before any switch is restored. app0 is collected, so its switch is
    // off and must stay off while the program goes on running.
    EXPECT_EQ(bed.session().switchedOff("app0"), true) << "the switches were not restored";
    sheet.cancel();
    EXPECT_TRUE(bed.controller->applicationShouldTerminate());
}

TEST(group_editor, the_drawer_preview_and_menu_entries_open_it)
{
    Bed bed(3);
    QTest::mouseClick(bed.controller->window()->editGroupsButton, Qt::LeftButton);
    ASSERT_NE(bed.controller->features().organizationSheets.organizationSheet(), nullptr);
    // Each sheet is cancelled before the next way in is tried. A request while one is open does
    // nothing, so the next check would otherwise pass on the old sheet.
    bed.controller->features().organizationSheets.organizationSheet()->cancel();
    for (QToolButton* button : bed.controller->features().drawer.drawer()->findChildren<QToolButton*>())
        if (button->accessibleName() == QStringLiteral("编辑分组"))
            button->click();
    ASSERT_NE(bed.controller->features().organizationSheets.organizationSheet(), nullptr);
    EXPECT_FALSE(bed.controller->features().drawer.panel()->isVisible()) << "the drawer closes for the sheet";
    bed.controller->features().organizationSheets.organizationSheet()->cancel();
    const auto menu = bed.controller->features().settingsWindow.makeOrganizeMenu();
    for (QAction* entry : menu->actions())
        if (entry->text() == QStringLiteral("编辑收纳分组…"))
            entry->trigger();
    EXPECT_NE(bed.controller->features().organizationSheets.organizationSheet(), nullptr);
}

// A display plugged in while the sheet is open switches the profile only once it has closed.
TEST(group_editor, a_scene_switch_waits_for_the_sheet)
{
    Bed bed(3, true, /*scenes=*/true);
    GroupEditorSheet& sheet = bed.open();
    auto scenario = bed.session().scenario();
    scenario.displays.push_back(virtualmac::ScenarioDisplay{2, false, {1512, 0, 1920, 1080}, true, true});
    bed.session().applyScenario(scenario);
    bed.dispatch().advance(1);
    EXPECT_EQ(bed.controller->store().value().activeID, "P") << "no switch under the open sheet";
    // Shows that the switch was noticed and put off. Without this, an unchanged P could also mean
    // that the new display was missed.
    EXPECT_TRUE(bed.controller->features().sceneSwitching.waiting());
    sheet.cancel();
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(bed.controller->store().value().activeID, "Q");
}

// Two applications that belong to one added application share its group: one row.
TEST(group_editor, applications_of_one_added_application_share_a_row)
{
    Bed bed(3, false);
    ASSERT_TRUE(bed.controller->store().update([](Settings& settings) {
        // com.app1 is owned by com.app0, and com.app0 by itself, so both get the group key
        // com.app0.
        settings.addedAppOwners["com.app1"] = "com.app0";
        settings.addedAppOwners["com.app0"] = "com.app0";
    }));
    // With true, rows are merged by that key, so app0, app1, app2 and twins become three. With
    // false each bundle keeps its own row, which makes four. The system's application is in
    // neither list.
    const auto rows = bed.controller->features().organizationSheets.organizationRows(true);
    std::vector<std::string> keys;
    for (const OrganizationRow& row : rows)
        keys.push_back(row.groupKey);
    EXPECT_EQ(keys, (std::vector<std::string>{"com.app0", "com.app2", "com.twins"}));
    EXPECT_EQ(bed.controller->features().organizationSheets.organizationRows(false).size(), 4u) << "the whole list has a row per bundle";
}

TEST(group_editor, the_list_height_follows_the_number_of_applications)
{
    struct Case {
        std::size_t applications;
        int list;
        int window;
    };
    // Going from 3 to 6 applications adds 44 to the list, but going from 6 to 30 adds only 88, so
    // the height does not keep growing with the count. The window is 214 higher than the list in
    // all three cases.
    for (const Case& c : std::vector<Case>{{30, 378, 592}, {3, 246, 460}, {6, 290, 504}}) {
        EXPECT_EQ(GroupEditorSheet::listHeight(c.applications), c.list) << c.applications;
        testing::ScriptedDialogs dialogs;
        GroupEditorSheet sheet(std::vector<OrganizationRow>(c.applications), {}, dialogs);
        EXPECT_EQ(sheet.height(), c.window) << c.applications;
    }
}

TEST(group_editor, colours_resolve_by_appearance_and_follow_the_virtual_mac)
{
    using group_editor_theme::Colour;
    const QColor dark = group_editor_theme::resolve(Colour::paper, true);
    const QColor light = group_editor_theme::resolve(Colour::paper, false);
    // The tolerance just covers rounding to an 8-bit channel, where half a step is 1/510, about
    // 0.00196.
    EXPECT_NEAR(dark.redF(), 0.105, 0.002);
    EXPECT_NEAR(dark.greenF(), 0.137, 0.002);
    EXPECT_NEAR(dark.blueF(), 0.16, 0.002);
    EXPECT_NEAR(light.redF(), 0.984, 0.002);

    Bed bed(3);
    EXPECT_FALSE(group_editor_theme::isDark(*bed.controller->window()));
    auto scenario = bed.session().scenario();
    scenario.darkAppearance = true;
    bed.session().applyScenario(scenario);
    bed.dispatch().runUntilIdle();
    EXPECT_TRUE(group_editor_theme::isDark(*bed.controller->window())) << "the settings window follows without a restart";
    EXPECT_TRUE(group_editor_theme::isDark(*bed.controller->features().drawer.panel()));
    GroupEditorSheet& sheet = bed.open();
    // Opened while the Mac is already dark, the sheet has to take the dark colour as it is
    // created, not through a later change.
    EXPECT_EQ(sheet.palette().color(QPalette::Window), dark);
    scenario.darkAppearance = false;
    bed.session().applyScenario(scenario);
    bed.dispatch().runUntilIdle();
    EXPECT_FALSE(group_editor_theme::isDark(*bed.controller->window()));
}

}  // namespace
}  // namespace lilanbao
