// The settings window's preview, profile controls and menus.
#include "controller/app_controller.h"

#include "drawer/collection_drawer.h"
#include "drawer/drawer_panel.h"
#include "drawer/tray_icon_button.h"
#include "layout/ordering.h"

#include "settings/settings_document.h"
#include "settings_window/item_table.h"
#include "settings_window/segmented_control.h"
#include "settings_window/stable_icon_strip.h"
#include "support/controller_bed.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>

#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

// `count` running applications, all collected.
std::pair<virtualmac::Scenario, std::string> collecting(int count)
{
    // The two lists are built in step: application i has the identifier "app" plus i, and its
    // section is filed under "com.app" plus i, the bundle given to application(). Later tests
    // address the first one as "com.app0", so both spellings have to change together.
    std::vector<virtualmac::ScenarioApplication> apps;
    std::map<std::string, std::string> sections;
    for (int i = 0; i < count; ++i) {
        const std::string id = "app" + std::to_string(i);
        apps.push_back(application(id, "com." + id, {statusItem(id)}));
        sections["com." + id] = "收纳";
    }
    // The profile lands at index 0 of the settings, which is where the tests that edit profiles[0]
    // expect it. With a count of 0 the scenario has no applications and the profile has no
    // sections.
    return {scenarioWith(apps), testing::SettingsBuilder().profile("P", "默认配置", sections).json()};
}

// Launches a controller over a simulated Mac and stored settings, so that a test's first line
// already has a window to look at. Both constructors end in the same launch; the pair form exists
// so that the result of collecting() can be passed straight in.
struct Bed : testing::ControllerBed {
    // Only the scenario is moved out of the pair. The settings text stays in place and is read by
    // reference, so it lives until the delegated constructor has finished.
    Bed(std::pair<virtualmac::Scenario, std::string> setup)
        : Bed(std::move(setup.first), setup.second)
    {
    }
    Bed(virtualmac::Scenario scenario, const std::string& settings)
        : ControllerBed(std::move(scenario), settings.c_str())
    {
        // The base class is complete by now, with the simulated platform and the stored settings
        // in place, so launching belongs in this body.
        launch();
    }
    // The controller owns the window, so this reference is good only as long as bed.controller is.
    // The test that destroys the controller holds a QPointer instead.
    SettingsWindow& window() { return *controller->window(); }

    // The strip's members that are shown, as text: "empty", slot numbers, "+N".
    std::vector<std::string> strip()
    {
        // Reads the strip from left to right in its arranged order. isHidden() asks for a view's
        // own flag, which works although many of these tests never show the window; isVisible()
        // would be false for every view there.
        std::vector<std::string> shown;
        for (const auto& view : window().previewStack->arrangedSubviews()) {
            if (!view || view->isHidden())
                continue;
            // The order of the checks matters: the count button is recognised by identity, then
            // the empty-state text as a plain label, and whatever is left is taken for a slot. A
            // slot's number is its second label, hence at(1). A label with other text becomes "?",
            // so the comparison fails visibly.
            if (view == window().previewMore)
                shown.push_back(window().previewMore->text().toStdString());
            else if (const auto* label = qobject_cast<QLabel*>(view.data()))
                shown.push_back(label->text().startsWith(QStringLiteral("还没有")) ? "empty" : "?");
            else
                shown.push_back(view->findChildren<QLabel*>().at(1)->text().toStdString());
        }
        return shown;
    }
};

// Builds the slot numbers as the strip prints them, from 1 and padded to two digits: numbered(12)
// runs from "01" through "09" to "12".
std::vector<std::string> numbered(int count)
{
    std::vector<std::string> numbers;
    for (int i = 1; i <= count; ++i)
        numbers.push_back((i < 10 ? "0" : "") + std::to_string(i));
    return numbers;
}

// The cases sit on both sides of the limit: 12 icons fill the strip without a count, 13 leave one
// over as "+1", and 30 leave 30 - 12 = 18 over as "+18". None at all shows the empty text alone.
TEST(settings_window, the_preview_shows_the_first_twelve_collected_icons)
{
    struct Case {
        int collected;
        std::vector<std::string> strip;
    };
    auto thirteen = numbered(12);
    thirteen.push_back("+1");
    auto thirty = numbered(12);
    thirty.push_back("+18");
    const std::vector<Case> cases = {{0, {"empty"}}, {12, numbered(12)}, {13, thirteen}, {30, thirty}};
    for (const Case& c : cases) {
        // Each case launches its own bed, because the number of collected icons is fixed by the
        // scenario and the settings at launch.
        Bed bed(collecting(c.collected));
        EXPECT_EQ(bed.strip(), c.strip) << c.collected;
        EXPECT_EQ(bed.window().previewSummary->text().toStdString(), "共 " + std::to_string(c.collected) + " 项");
        // This is checked in all four cases, also for 0 and 12 icons where the count button is
        // hidden, so the recorded width may not lag behind the title even while nobody sees it.
        EXPECT_EQ(bed.window().previewStack->recordedWidth(bed.window().previewMore), bed.window().previewMore->sizeHint().width())
            << "the count button always has the width of its current title";
    }
}

// Takes one window from 13 collected icons to none and back to 13. The strip has to return to the
// same contents and the same button width without gaining or losing a view.
TEST(settings_window, the_count_button_is_remeasured_and_slots_keep_their_places)
{
    Bed bed(collecting(13));
    const double narrow = bed.window().previewStack->recordedWidth(bed.window().previewMore);
    // With no sections left nothing is collected. The store is edited directly, so the preview is
    // refreshed by the explicit call on the next line.
    ASSERT_TRUE(bed.controller->store().update([](Settings& settings) { settings.profiles[0].sections.clear(); }));
    bed.controller->features().itemList.updatePreview();
    EXPECT_EQ(bed.strip(), std::vector<std::string>{"empty"}) << "slots are hidden, never removed";
    // The 14 views are the 12 slots, the count button and the empty-state label. The number holds
    // while only the label is shown, which proves that the rest are hidden in place.
    EXPECT_EQ(bed.window().previewStack->arrangedSubviews().size(), 14u);

    ASSERT_TRUE(bed.controller->store().update([](Settings& settings) {
        for (int i = 0; i < 13; ++i)
            settings.profiles[0].sections["com.app" + std::to_string(i)] = "收纳";
    }));
    bed.controller->features().itemList.updatePreview();
    EXPECT_EQ(bed.window().previewMore->text(), QStringLiteral("+1"));
    // Thirteen icons give the title "+1" again, so the width has to equal the first measurement. A
    // width kept from the empty state in between would show up here.
    EXPECT_EQ(bed.window().previewStack->recordedWidth(bed.window().previewMore), narrow);
}

// Two profiles whose positions the tests rely on: "A" at index 0 and "B", the active one, at index
// 1. They place com.app0 differently, and "B" also carries an order, an exclusion and a group, so
// a copy of it has something in every field to compare. Switching by display is on and not paused,
// with "A" for the internal and "B" for the external display.
constexpr const char* twoProfiles =
    R"({"activeID":"B","profiles":[{"id":"A","name":"工作","sections":{"com.app0":"收纳"}},)"
    R"({"id":"B","name":"家里","sections":{"com.app0":"隐藏"},"collectedOrder":["k1","k2"],"excludedBundles":["com.x"],)"
    R"("organization":{"groups":[{"id":"G","name":"组"}],"memberships":{"com.app0":"G"}}}],)"
    R"("additions":{"catalog":{"seeded":true,"knownBundles":[],"pending":{}},"newIconPolicy":"show","onboardingComplete":true,)"
    R"("scenes":{"enabled":true,"manuallyPaused":false,"internalProfileID":"A","externalProfileID":"B"}}})";

// One application and an external display, so that the scene rule of `twoProfiles` keeps "家里".
virtualmac::Scenario withMonitor()
{
    // Only the scenario half is taken, since `twoProfiles` brings its own settings. Its one
    // application is com.app0, the bundle that both profiles place.
    auto scenario = collecting(1).first;
    scenario.displays.push_back(virtualmac::ScenarioDisplay{2, false, {1512, 0, 1920, 1080}, true, true});
    return scenario;
}

// Titles come back in the popup's own order, which the tests compare with the order of the
// profiles, so an index into one is an index into the other.
std::vector<std::string> popupTitles(SettingsWindow& window)
{
    std::vector<std::string> titles;
    for (int i = 0; i < window.profilePopup->count(); ++i)
        titles.push_back(window.profilePopup->itemText(i).toStdString());
    return titles;
}

TEST(settings_window, profiles_are_created_as_copies_with_trimmed_names)
{
    Bed bed(withMonitor(), twoProfiles);
    // The test reads the scenes through settings.additions further down, so it stops here if
    // loading the settings dropped them.
    ASSERT_TRUE(bed.controller->store().value().additions);
    EXPECT_EQ(popupTitles(bed.window()), (std::vector<std::string>{"工作", "家里"}));
    EXPECT_EQ(bed.window().profilePopup->currentIndex(), 1);
    EXPECT_EQ(bed.window().profileLabel->text().toStdString(), "当前配置 · 自动切换");

    auto& dialogs = bed.platform.dialogs;
    // Each answer is a button index and the text typed, used up in order by the three calls below.
    // The first types a usable name but presses button 1, so only the button can reject it. The
    // second confirms a name of nothing but white space. The third confirms a name that trims to
    // "出差".
    dialogs.alertAnswers = {{1, "取消了"}, {0, " \t\n "}, {0, "  出差 \n"}};
    for (int i = 0; i < 3; ++i)
        bed.controller->features().profiles.addProfile();
    // This has to be an ASSERT, because the next lines index into the list of alerts.
    ASSERT_EQ(dialogs.alertsShown.size(), 3u);
    EXPECT_EQ(dialogs.alertsShown[0].messageText, "新建配置");
    EXPECT_EQ(dialogs.alertsShown[0].textField->initialText, "新配置");

    const Settings& settings = bed.controller->store().value();
    ASSERT_EQ(settings.profiles.size(), 3u) << "cancel and a blank name create nothing";
    const Profile& copy = settings.profiles[2];
    const Profile& original = settings.profiles[1];
    EXPECT_EQ(copy.name, "出差");
    // The new profile is active at once and has an identifier of its own. It equals "B" in
    // everything else because "B" was the active profile when it was made.
    EXPECT_EQ(settings.activeID, copy.id);
    EXPECT_NE(copy.id, original.id);
    EXPECT_EQ(copy.sections, original.sections);
    EXPECT_EQ(copy.collectedOrder, original.collectedOrder);
    EXPECT_EQ(copy.excludedBundles, original.excludedBundles);
    EXPECT_EQ(copy.organization, original.organization);
    EXPECT_TRUE(settings.additions->scenes.manuallyPaused) << "a change by hand pauses switching";
    EXPECT_EQ(bed.window().profileLabel->text().toStdString(), "当前配置 · 自动切换已暂停");
    EXPECT_EQ(popupTitles(bed.window()), (std::vector<std::string>{"工作", "家里", "出差"}));

    // The copy is independent of its original, also on disk.
    ASSERT_TRUE(bed.controller->store().update([](Settings& changed) { changed.profiles[2].sections["com.app0"] = "显示"; }));
    // Saving comes before the second Store is built, because that one reads the settings from the
    // files and not from the controller's memory.
    ASSERT_TRUE(bed.controller->store().save());
    // The copy's position for com.app0 was changed to "显示" above. Reading "隐藏" back from profile 1
    // shows that the two do not share their sections.
    Store reread(bed.platform.files);
    EXPECT_EQ(reread.value().profiles[1].sections.at("com.app0"), "隐藏");
}

// Deletes the active profile "B" and follows what depended on it: the active profile, the display
// rule that pointed to it, the popup and the menu entry.
TEST(settings_window, deleting_activates_the_first_remaining_profile)
{
    Bed bed(withMonitor(), twoProfiles);
    auto& dialogs = bed.platform.dialogs;
    // Here button 0 cancels and button 1 deletes, the reverse of the alert for a new profile,
    // where button 0 confirms. The text half of each answer plays no part, as this alert only
    // asks.
    dialogs.alertAnswers = {{0, ""}, {1, ""}};
    bed.controller->features().profiles.deleteProfile();  // "取消"
    EXPECT_EQ(bed.controller->store().value().profiles.size(), 2u);
    bed.controller->features().profiles.deleteProfile();  // "删除"
    ASSERT_EQ(dialogs.alertsShown.size(), 2u);
    EXPECT_EQ(dialogs.alertsShown[0].messageText, "删除配置“家里”？");
    EXPECT_TRUE(dialogs.alertsShown[0].buttons[1].destructive);

    const Settings& settings = bed.controller->store().value();
    ASSERT_EQ(settings.profiles.size(), 1u);
    ASSERT_TRUE(settings.additions);
    // The rule for the internal display names "A", which still exists, so it stays. The rule for
    // the external display named "B" and has to become empty, or it would refer to a profile that
    // is gone.
    EXPECT_EQ(settings.additions->scenes.internalProfileID, "A");
    EXPECT_EQ(settings.activeID, "A");
    EXPECT_FALSE(settings.additions->scenes.externalProfileID) << "the deleted profile was the external display's";
    EXPECT_EQ(popupTitles(bed.window()), std::vector<std::string>{"工作"});

    // With one profile left the entry is disabled and the operation does nothing.
    const auto menu = bed.controller->features().settingsWindow.makeProfileActionsMenu();
    // Entry 1 is the delete entry; the test that lists every title of this menu pins that order.
    const auto entries = menu->actions();
    EXPECT_EQ(entries[1]->text(), QStringLiteral("删除当前配置…"));
    EXPECT_FALSE(entries[1]->isEnabled());
    // No answer is queued for this call. The number of alerts staying at 2 shows that the check
    // for a last profile comes before the question.
    bed.controller->features().profiles.deleteProfile();
    EXPECT_EQ(dialogs.alertsShown.size(), 2u) << "not even asked";
}

// Covers both results of choosing a profile: a successful choice pauses switching by display, even
// if it picks the profile already active, and a choice that cannot be saved leaves settings and
// popup as they were.
TEST(settings_window, choosing_a_profile_pauses_switching_and_a_failed_save_undoes_it)
{
    Bed bed(withMonitor(), twoProfiles);
    bed.window().profilePopup->setCurrentIndex(1);
    // QComboBox emits activated() for a person's choice and not for setCurrentIndex(), so the
    // signal is sent by hand. Index 1 is already "B"; the pause is the visible effect.
    emit bed.window().profilePopup->activated(1);  // the current one again
    EXPECT_TRUE(bed.controller->store().value().additions->scenes.manuallyPaused);

    // The pause is taken back first. Otherwise the failed change below could leave it set and the
    // test would not notice.
    ASSERT_TRUE(bed.controller->store().update([](Settings& settings) { settings.additions->scenes.manuallyPaused = false; }));
    bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
    // Index 0 is "A", so a successful call would activate "A" and pause switching. As the write
    // fails, both are undone, the popup goes back to index 1 and the status line gives the reason.
    bed.controller->features().profiles.profileChanged(0);
    const Settings& settings = bed.controller->store().value();
    EXPECT_EQ(settings.activeID, "B");
    EXPECT_FALSE(settings.additions->scenes.manuallyPaused);
    EXPECT_EQ(bed.window().profilePopup->currentIndex(), 1);
    EXPECT_EQ(bed.window().message->text().toStdString(), "无法保存配置");

    // There are two profiles, so index 7 is out of range and the call changes nothing.
    bed.controller->features().profiles.profileChanged(7);  // not a profile
    EXPECT_EQ(bed.controller->store().value().activeID, "B");
}

// The additions are optional. A change by hand normally records a pause in them, but where there
// are none, switching must not create them just to hold that flag.
TEST(settings_window, without_additions_switching_profiles_creates_none)
{
    Bed bed(collecting(1).first, testing::SettingsBuilder().profile("A", "a").profile("B", "b").json());
    // The first scan recorded the icons it saw.
    ASSERT_TRUE(bed.controller->store().update([](Settings& settings) { settings.additions.reset(); }));
    bed.controller->features().profiles.profileChanged(1);
    EXPECT_EQ(bed.controller->store().value().activeID, "B");
    EXPECT_FALSE(bed.controller->store().value().additions);
    // Compare "当前配置 · 自动切换" when switching by display is on: without additions the label has no
    // second part.
    EXPECT_EQ(bed.window().profileLabel->text().toStdString(), "当前配置");

    std::vector<std::string> titles;
    const auto menu = bed.controller->features().settingsWindow.makeProfileActionsMenu();
    // Separators have no text of their own to compare, so each is written as a dash. This keeps
    // the grouping of the entries under test together with their order.
    for (const QAction* entry : menu->actions())
        titles.push_back(entry->isSeparator() ? "—" : entry->text().toStdString());
    EXPECT_EQ(
        titles,
        (std::vector<std::string>{"新建配置…", "删除当前配置…", "—", "导入配置…", "导出配置…", "—", "自动切换…", "—", "登录时打开理栏宝",
                                  "悬停时打开收纳栏", "在菜单栏滚动时显示收纳图标", "菜单栏间距…", "—", "检查更新…", "关于理栏宝…"}))
        << "no pause entry while switching by display is off";
}

TEST(settings_window, the_status_line_and_the_empty_state_button)
{
    Bed bed(collecting(1));
    bed.controller->features().collectionSwitches.updateVisibilityMessage();
    EXPECT_EQ(bed.window().message->text().toStdString(), "1 个可调整图标 · 收纳和隐藏自动生效") << "what the window shows";
    EXPECT_EQ(bed.window().sectionFilter->selectedSegment(), SettingsWindow::collectedTab);

    // No icon matches this text, so the list is empty because of the search. The button's first
    // click therefore clears the search; the second finds nothing to clear and goes on to the tab
    // with all positions.
    bed.window().search->setText(QStringLiteral("zzz"));
    bed.controller->window()->emptyAction->click();
    EXPECT_TRUE(bed.window().search->text().isEmpty());
    bed.controller->window()->emptyAction->click();
    EXPECT_EQ(bed.window().sectionFilter->selectedSegment(), SettingsWindow::allTab);
}

}  // namespace
}  // namespace lilanbao

namespace lilanbao {
namespace {

TEST(settings_window, exporting_and_importing_on_one_computer_restores_the_configuration)
{
    Bed bed(withMonitor(), twoProfiles);
    auto& dialogs = bed.platform.dialogs;
    const std::filesystem::path file = bed.platform.files.homeFolder() / "备份" / "理栏宝配置.json";
    // The folder is made first because it does not exist in a new home folder. It also differs
    // from the home folder, so the import panel's starting place can be told apart from the export
    // panel's.
    std::filesystem::create_directories(file.parent_path());
    dialogs.savePanelAnswers = {file};
    bed.controller->features().configurationFiles.exportClicked();
    ASSERT_EQ(dialogs.savePanelsShown.size(), 1u);
    EXPECT_EQ(dialogs.savePanelsShown[0].nameFieldValue, "理栏宝配置.json");
    EXPECT_EQ(dialogs.savePanelsShown[0].allowedExtensions, std::vector<std::string>{"json"});
    EXPECT_EQ(dialogs.savePanelsShown[0].directory, bed.platform.files.homeFolder()) << "the first panel opens in the home folder";
    ASSERT_TRUE(std::filesystem::exists(file));

    // A copy and not a reference, because the store is changed on the next line. Without that
    // renaming, an import that did nothing would pass the comparison too.
    const Settings before = bed.controller->store().value();
    ASSERT_TRUE(bed.controller->store().update([](Settings& settings) { settings.profiles[0].name = "改过"; }));
    dialogs.openPanelAnswers = {file};
    bed.controller->features().configurationFiles.importClicked();
    ASSERT_EQ(dialogs.openPanelsShown.size(), 1u);
    EXPECT_EQ(dialogs.openPanelsShown[0].directory, file.parent_path()) << "then where the last file went";
    const Settings& after = bed.controller->store().value();
    // Profiles and active identifier are compared one by one and not the settings as a whole: the
    // import pauses switching, so the additions differ from `before` on purpose.
    EXPECT_EQ(after.profiles, before.profiles);
    EXPECT_EQ(after.activeID, before.activeID);
    EXPECT_TRUE(after.additions->scenes.manuallyPaused) << "switching by display pauses after an import";
    EXPECT_EQ(popupTitles(bed.window()), (std::vector<std::string>{"工作", "家里"}));

    // A file that is not a configuration, and a failed save, change nothing.
    testing::writeFile(file, R"({"version":2,"activeID":"A","profiles":[{"id":"A","name":"x","sections":{}}]})");
    // importFrom() takes the path directly, so no open panel needs an answer for the failures
    // below.
    bed.controller->features().configurationFiles.importFrom(file);
    EXPECT_EQ(bed.controller->message().toStdString(), "导入失败：配置格式无效（不支持的版本 2）");
    testing::writeFile(file, R"({"activeID":"A","profiles":[{"id":"A","name":"<img src=x>","sections":{"com.a":"别处"}}]})");
    bed.controller->features().configurationFiles.importFrom(file);
    EXPECT_EQ(bed.controller->message().toStdString(), "导入失败：配置格式无效（配置“<img src=x>”中 “com.a” 的位置 “别处” 无效）");
    EXPECT_EQ(bed.window().message->textFormat(), Qt::PlainText) << "a name from the file is shown as it is written";
    // The file holds a valid configuration again, so the next import can fail only at saving. The
    // fault is set on the rename, and the name "改过" in the store shows whether anything got
    // through.
    testing::writeFile(file, settings_document::write(before));
    ASSERT_TRUE(bed.controller->store().update([](Settings& settings) { settings.profiles[0].name = "改过"; }));
    bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::rename);
    bed.controller->features().configurationFiles.importFrom(file);
    EXPECT_EQ(bed.controller->message().toStdString(), "导入失败：无法保存导入结果");
    EXPECT_EQ(bed.controller->store().value().profiles[0].name, "改过");
}

// Each case has to fail with its own message and leave the profiles alone. One bed serves all of
// them, so a case that did change something would also upset the ones after it.
TEST(settings_window, an_import_that_cannot_be_read_says_why_and_changes_nothing)
{
    Bed bed(withMonitor(), twoProfiles);
    const std::filesystem::path file = bed.platform.files.homeFolder() / "导入.json";
    struct Case {
        const char* name;
        std::string content;
        std::string message;
    };
    // The broken text is 13 bytes long, so byte 14 is the first one past its end. The last two
    // cases repeat the same character: 200000 brackets are refused for their depth, while 20 *
    // 1024 * 1024 of them are refused for their size, which is therefore checked before the
    // nesting.
    const std::vector<Case> cases = {
        {"no activeID", R"({"profiles":[]})", "导入失败：缺少“activeID”"},
        {"broken JSON", R"({"activeID": )", "导入失败：不是有效的 JSON（第 14 字节附近）"},
        {"deep nesting", std::string(200000, '['), "导入失败：嵌套层级过深"},
        {"twenty megabytes", std::string(20 * 1024 * 1024, '['), "导入失败：无法读取所选文件，或文件过大"},
    };
    const Settings before = bed.controller->store().value();
    for (const Case& c : cases) {
        testing::writeFile(file, c.content);
        bed.controller->features().configurationFiles.importFrom(file);
        EXPECT_EQ(bed.controller->message().toStdString(), c.message) << c.name;
        EXPECT_EQ(bed.controller->store().value().profiles, before.profiles) << c.name;
    }
    // A file that is not there gets the shorter message, without the remark about size.
    bed.controller->features().configurationFiles.importFrom(file.parent_path() / "missing.json");
    EXPECT_EQ(bed.controller->message().toStdString(), "导入失败：无法读取所选文件");
}

// The main menu belongs to no window; its key equivalents (Ctrl on this keyboard) still work
// while the settings window is shown, typed wherever the focus is.
TEST(settings_window, the_main_menu_key_equivalents_work_in_the_window)
{
    // `took` looks for the effect of the key and not for a call, so a case passes only if the key
    // travelled from the focused widget through the menu to its action.
    struct Case {
        const char* name;
        Qt::Key key;
        std::function<bool(Bed&)> took;
    };
    const std::vector<Case> cases = {
        {"Ctrl+F searches all positions", Qt::Key_F,
         [](Bed& bed) {
             return bed.window().search->hasFocus() && bed.window().sectionFilter->selectedSegment() == SettingsWindow::allTab;
         }},
        {"Ctrl+R refreshes", Qt::Key_R, [](Bed& bed) { return bed.controller->message() == QStringLiteral("正在刷新图标…"); }},
        {"Ctrl+W closes the window", Qt::Key_W, [](Bed& bed) { return !bed.window().isVisible(); }},
        {"Ctrl+Q quits", Qt::Key_Q, [](Bed& bed) { return bed.quits == 1; }},
    };
    // Every key gets its own bed, since closing the window or quitting would spoil the cases after
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bed bed(collecting(2));
        bed.controller->showWindow();
        // Keys go to the focus widget of the active window. Until the window is active there may
        // be none, and the key click below would have no target.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&bed.window()));
        // The starting tab is pinned here, so that finding allTab after Ctrl+F proves a change.
        ASSERT_EQ(bed.window().sectionFilter->selectedSegment(), SettingsWindow::collectedTab);
        // The table takes the focus so that no case starts in the search field, where Ctrl+F would
        // seem to have worked already.
        bed.window().table->setFocus();
        QTest::keyClick(QApplication::focusWidget(), c.key, Qt::ControlModifier);
        EXPECT_TRUE(c.took(bed));
    }
}

// The search opens on every position, so a shown or hidden application is found too.
TEST(settings_window, searching_from_the_menu_lists_every_position)
{
    auto [scenario, settings] = collecting(1);
    // This application is set to "显示", so the tab of collected icons, where the window starts,
    // does not list it. Only a search over all positions can find it.
    scenario.applications.push_back(application("s", "com.s", {statusItem("s")}));
    Bed bed(scenario, testing::SettingsBuilder().profile("P", "默认配置", {{"com.app0", "收纳"}, {"com.s", "显示"}}).json());
    bed.controller->features().settingsWindow.showSearch();
    bed.window().search->setText(QStringLiteral("com.s"));
    // The text matches the bundle "com.s" and not "com.app0", so exactly one row is left.
    ASSERT_EQ(bed.controller->features().itemList.rows().size(), 1u);
    EXPECT_EQ(bed.controller->features().itemList.rows()[0]->bundleID, "com.s");
}

TEST(settings_window, the_controller_takes_its_shown_window_with_it)
{
    Bed bed(collecting(1));
    bed.controller->showWindow();
    // Focus and text are set so that the window is torn down while its search field is in use,
    // when it is most likely to send events of its own.
    bed.window().search->setFocus();
    bed.window().search->setText(QStringLiteral("x"));
    // A QPointer becomes null when its object is destroyed, so the pointer can still be examined
    // after the controller is gone.
    QPointer<SettingsWindow> window = bed.controller->window();
    bed.controller.reset();  // under the sanitizers, any event reaching the controller here is caught
    EXPECT_FALSE(window) << "owned, so destroyed with the controller";
}

// The update service and the About window are not built yet: their entries cannot be pressed.
// Every sheet's entry can.
// This bed runs outside a bundle, so its update service has no channel and cannot check.
TEST(settings_window, only_entries_with_nothing_to_do_are_disabled)
{
    Bed bed(collecting(1));
    EXPECT_TRUE(bed.window().editGroupsButton->isEnabled());
    EXPECT_TRUE(bed.window().arrivalsButton->isEnabled());
    // The menus are kept until the end of the test because the actions examined in the loop belong
    // to them.
    std::vector<std::unique_ptr<QMenu>> menus;
    menus.push_back(bed.controller->features().settingsWindow.makeOrganizeMenu());
    menus.push_back(bed.controller->features().settingsWindow.makeProfileActionsMenu());
    for (const auto& menu : menus) {
        for (const QAction* entry : menu->actions()) {
            const QString text = entry->text();
            // The entry for new icons is matched by its beginning, so whatever follows those words
            // in the title does not matter.
            if (text.startsWith(QStringLiteral("整理新图标")) || text == QStringLiteral("检查更新…")) {
                EXPECT_FALSE(entry->isEnabled()) << text.toStdString();
            }
            if (text == QStringLiteral("编辑收纳分组…") || text == QStringLiteral("关于理栏宝…")) {
                EXPECT_TRUE(entry->isEnabled());
            }
        }
    }
    for (const QAction* entry : bed.controller->mainMenu()->findChildren<QAction*>()) {
        if (entry->text() == QStringLiteral("检查更新…") || entry->text() == QStringLiteral("关于理栏宝…")) {
            // Of the two titles let through here, About has to be enabled and the update check
            // disabled; one comparison covers both.
            EXPECT_EQ(entry->isEnabled(), entry->text() == QStringLiteral("关于理栏宝…")) << entry->text().toStdString();
        }
    }
    // The count makes sure that both buttons were found. If an accessible name changed, the loop
    // would skip its button and pass without having checked it.
    int drawerButtons = 0;
    for (QToolButton* button : bed.controller->features().drawer.drawer()->findChildren<QToolButton*>()) {
        if (button->accessibleName() == QStringLiteral("编辑分组")) {
            ++drawerButtons;
            EXPECT_TRUE(button->isEnabled());
        }
        if (button->accessibleName() == QStringLiteral("整理新图标")) {
            ++drawerButtons;
            EXPECT_TRUE(button->isEnabled());
        }
    }
    EXPECT_EQ(drawerButtons, 2);
}

}  // namespace
}  // namespace lilanbao

namespace lilanbao {
namespace {

// Export and import through the profile menu say what they did, and the line keeps saying it
// through the refresh and the apply that follow, then gives way to the routine count.
TEST(settings_window, exporting_and_importing_say_what_they_did)
{
    Bed bed(withMonitor(), twoProfiles);
    auto& dialogs = bed.platform.dialogs;
    const std::filesystem::path file = bed.platform.files.homeFolder() / "备份.json";
    // Goes through the menu as a person would: it builds a new one, finds the entry by its title
    // and triggers it. The menu lives until the lambda returns, which is longer than the trigger
    // needs.
    const auto choose = [&](const char* title) {
        const auto menu = bed.controller->features().settingsWindow.makeProfileActionsMenu();
        for (QAction* entry : menu->actions())
            if (entry->text() == QString::fromUtf8(title))
                entry->trigger();
    };
    struct Case {
        const char* entry;
        std::string said;
    };
    // Export has to come first, as it writes the file that the import reads. Both profiles place
    // the same bundle, com.app0, so the import reports 2 profiles but 1 application.
    for (const Case& c :
         std::vector<Case>{{"导出配置…", "已导出 2 个配置到“备份.json”"}, {"导入配置…", "已导入“备份.json”：2 个配置，1 个应用的位置"}}) {
        SCOPED_TRACE(c.entry);
        dialogs.savePanelAnswers = {file};
        dialogs.openPanelAnswers = {file};
        choose(c.entry);
        EXPECT_EQ(bed.controller->message().toStdString(), c.said);
        // The simulated clock moves past the refresh and the check that follows an apply. The line
        // must survive this step and be gone after 10 more seconds.
        bed.dispatch().advance(1.0 + NativeVisibility::verificationDelay);
        EXPECT_EQ(bed.window().message->text().toStdString(), c.said) << "still there once the refresh and apply settled";
        bed.dispatch().advance(10);
        EXPECT_NE(bed.window().message->text().toStdString(), c.said) << "then the state shows again";
    }
}

}  // namespace
}  // namespace lilanbao

namespace lilanbao {
namespace {

// The preview's "+N" shows what the preview has no room for: a click opens the drawer on the tab
// that holds every collected icon, whatever tab was used last, with the keyboard on the first
// icon beyond the preview. It is drawn as the preview's other button is.
TEST(settings_window, the_preview_count_button_shows_the_icons_beyond_the_preview)
{
    Bed bed(collecting(13));
    // One grouped icon is enough to give the drawer tabs besides the one with everything. Without
    // a group there would be a single tab and no other one to have been used last.
    ASSERT_TRUE(bed.controller->store().update([](Settings& settings) {
        CollectionOrganization organization;
        organization.groups.push_back({"G", "组"});
        organization.memberships["com.app0"] = "G";
        settings.profiles[0].organization = organization;
    }));
    // The store was changed directly, so the drawer has to be told to rebuild its tabs.
    bed.controller->features().drawer.updatePanel();
    bed.controller->showWindow();
    CollectionDrawer& drawer = *bed.controller->features().drawer.drawer();
    ASSERT_GE(drawer.tabs()->count(), 2);
    // Opens the drawer, picks the last tab and closes it again, so that the click below meets a
    // drawer that remembers a tab other than the first.
    bed.controller->features().drawer.togglePanel();
    drawer.tabs()->setCurrentIndex(drawer.tabs()->count() - 1);  // the last tab used: not the one with every icon
    ASSERT_NE(drawer.model().displayed().size(), 13u);
    bed.controller->features().drawer.togglePanel();
    ASSERT_FALSE(bed.controller->features().drawer.panel()->isVisible());

    QPushButton* more = bed.window().previewMore;
    ASSERT_EQ(more->text(), QStringLiteral("+1"));
    EXPECT_EQ(more->isFlat(), bed.window().editGroupsButton->isFlat()) << "drawn as the preview's other button";
    QTest::mouseClick(more, Qt::LeftButton);
    ASSERT_TRUE(bed.controller->features().drawer.panel()->isVisible());
    EXPECT_EQ(drawer.tabs()->currentIndex(), 0);
    ASSERT_EQ(drawer.model().displayed().size(), 13u) << "every collected icon, the thirteenth among them";
    // Index 12 is the thirteenth icon, the first one after the preview's twelve. It is compared
    // with the order computed from the store and the scan, so drawer and preview have to agree on
    // what comes next.
    EXPECT_EQ(drawer.model().displayed()[12]->bundleID,
              collectedItems(bed.controller->store().value(), bed.controller->scan().items(), {})[12]->bundleID);
    // Events are processed first, so that a focus change still waiting in the queue has arrived.
    QApplication::processEvents();
    EXPECT_EQ(bed.controller->features().drawer.panel()->focusWidget(), drawer.cellButton(12))
        << "the keyboard is on the first icon the preview leaves out";
}

}  // namespace
}  // namespace lilanbao
