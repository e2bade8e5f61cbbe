/*
 * Exercises the application controller against a simulated Mac: launch, scanning, hiding status
 * items, the status line and quitting. A test builds a bed from a scenario and a settings text,
 * usually launches the controller, then changes the session, the files or the settings and moves
 * the clock by hand through the dispatch object. The outcome is read from scan and request
 * counters, from the switch state of each application in the session, and from the message the
 * controller shows. The switch checks depend on that order, because it is the launch that applies
 * the saved layout and turns the hidden icons off.
 */
#include "controller/app_controller.h"

#include "settings_window/settings_window.h"
#include "support/controller_bed.h"
#include "support/items.h"
#include "support/settings_builder.h"
#include "support/test_platform.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::keysOf;
using testing::scenarioWith;
using testing::statusItem;
using Bundles = std::set<std::string>;

// Four running applications: finder without a status item, and a, b and c with one each. The name
// of b, "Bee", differs from its file name, "Bee Tool", so a test can tell which of the two a title
// came from.
virtualmac::Scenario desk()
{
    auto finder = application("finder", "com.apple.finder");
    // The quit of finder is later used as an event that must cause no scan, so finder has no
    // status item and no place in the saved layout.
    finder.activationPolicy = ActivationPolicy::regular;
    auto hidden = application("b", "com.b", {statusItem("b")});
    hidden.name = "Bee";
    hidden.bundlePath = "Applications/Bee Tool.app";
    return scenarioWith({finder, application("a", "com.a", {statusItem("a")}), hidden, application("c", "com.c", {statusItem("c")})});
}

// Covers the distinct cases at once: a is collected, b is hidden, com.gone is hidden but absent
// from the scenario, and com.c runs without any saved position.
const std::string deskSettings =
    testing::SettingsBuilder().profile("P", "默认配置", {{"com.a", "收纳"}, {"com.b", "隐藏"}, {"com.gone", "隐藏"}}).json();

// Supplies the common scenario, settings and access grant, so that a test names only what it
// changes. Default arguments are evaluated on each construction, so every bed gets a freshly built
// scenario.
struct Bed : testing::ControllerBed {
    explicit Bed(virtualmac::Scenario scenario = desk(), const std::string& settings = deskSettings, bool access = true)
        : ControllerBed(std::move(scenario), settings.c_str(), access)
    {
    }
};

TEST(controller_launch, the_status_item_falls_back_to_the_stack_symbol)
{
    Bed bed;
    // The preferred symbol has to be missing before the launch call, because that call creates the
    // status item and picks its symbol.
    bed.platform.statusBar.availableSymbols.erase("tray.and.arrow.down");
    bed.controller->applicationDidFinishLaunching(false);
    EXPECT_EQ(bed.platform.statusBar.item()->symbol(), "square.stack.3d.up");
    EXPECT_EQ(bed.platform.statusBar.item()->accessibilityDescription(), "理栏宝");
}

TEST(controller_launch, builds_the_menu_and_status_item_and_scans_one_second_later)
{
    Bed bed;
    bed.controller->applicationDidFinishLaunching(false);
    EXPECT_EQ(bed.platform.mac.mac.workspace().ownActivationPolicy(), ActivationPolicy::accessory);
    auto* item = bed.platform.statusBar.item();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->symbol(), "tray.and.arrow.down");
    EXPECT_EQ(item->accessibilityDescription(), "理栏宝");
    EXPECT_EQ(item->toolTip(), "理栏宝：点击打开收纳栏，按住 Option 点击可在菜单栏临时显示收纳图标");
    EXPECT_TRUE(bed.session().ownStatusItemFrame());

    // Keys are named as a Mac names them, the same way everywhere: ⌃⌥⇧⌘ then the key; Ctrl on
    // this keyboard stands for ⌘.
    struct Entry {
        QString menu, title;
        QKeySequence keys;
        QString shown;  // what the menu shows at the right
    };
    // Listed in menu order, as the comparison below goes index by index. An action without a
    // shortcut has an empty key sequence and an empty right-hand text.
    const std::vector<Entry> expected = {
        {"理栏宝", "关于理栏宝…", {}, ""},
        {"理栏宝", "检查更新…", {}, ""},
        {"理栏宝", "设置…", QKeySequence(Qt::CTRL | Qt::Key_Comma), "⌘,"},
        {"理栏宝", "退出理栏宝", QKeySequence(Qt::CTRL | Qt::Key_Q), "⌘Q"},
        {"文件", "关闭窗口", QKeySequence(Qt::CTRL | Qt::Key_W), "⌘W"},
        {"编辑", "撤销", QKeySequence(Qt::CTRL | Qt::Key_Z), "⌘Z"},
        {"编辑", "重做", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "⇧⌘Z"},
        {"编辑", "剪切", QKeySequence(Qt::CTRL | Qt::Key_X), "⌘X"},
        {"编辑", "复制", QKeySequence(Qt::CTRL | Qt::Key_C), "⌘C"},
        {"编辑", "粘贴", QKeySequence(Qt::CTRL | Qt::Key_V), "⌘V"},
        {"编辑", "全选", QKeySequence(Qt::CTRL | Qt::Key_A), "⌘A"},
        {"显示", "搜索", QKeySequence(Qt::CTRL | Qt::Key_F), "⌘F  全局 ⇧⌘Space"},
        {"显示", "刷新", QKeySequence(Qt::CTRL | Qt::Key_R), "⌘R"},
    };
    std::vector<Entry> actual;
    int separators = 0;
    for (QAction* top : bed.controller->mainMenu()->actions())
        for (QAction* action : top->menu()->actions()) {
            // Separators have no title to compare, so they are left out of the list and only
            // counted; otherwise they would shift the indexes against the expected entries.
            if (action->isSeparator()) {
                ++separators;
                continue;
            }
            // The action text holds the title and the shown shortcut, parted by a tab. For "设置…"
            // followed by a tab and "⌘,", field 0 gives the title and the fields from 1 on give
            // "⌘,"; without a tab the second part is empty.
            actual.push_back({top->text(), action->text().section(QLatin1Char('\t'), 0, 0), action->shortcut(),
                              action->text().section(QLatin1Char('\t'), 1)});
        }
    // Must stop the test on a mismatch: the loop below runs to the expected size and would read
    // past the end of a shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].menu, expected[i].menu) << i;
        EXPECT_EQ(actual[i].title, expected[i].title) << i;
        EXPECT_EQ(actual[i].keys, expected[i].keys) << i;
        EXPECT_EQ(actual[i].shown, expected[i].shown) << i;
    }
    EXPECT_EQ(separators, 2);

    // The two steps bracket the delay: at 0.99 s no scan has begun, at 1.01 s exactly one has.
    bed.dispatch().advance(0.99);
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), 0);
    bed.dispatch().advance(0.02);
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), 1);
    EXPECT_TRUE(bed.controller->features().menuBarScans.timerRunning());

    // 设置… opens the settings window.
    ASSERT_FALSE(bed.controller->window()->isVisible());
    // Compared by prefix, because the action text goes on after the title with a tab and the
    // shortcut.
    for (QAction* top : bed.controller->mainMenu()->actions())
        for (QAction* action : top->menu()->actions())
            if (action->text().startsWith(QStringLiteral("设置…")))
                action->trigger();
    EXPECT_TRUE(bed.controller->window()->isVisible());
    EXPECT_EQ(bed.controller->window()->search->toolTip(), QStringLiteral("在任何位置按 ⇧⌘Space 打开搜索"));
}

TEST(controller_launch, restores_switches_left_off_by_an_earlier_run)
{
    Bed bed;
    EXPECT_TRUE(bed.platform.files.createFolders(*bed.platform.files.applicationSupportFolder() / "理栏宝"));
    // Switches c off before any launch, which leaves behind the state of a run that ended without
    // restoring it.
    bed.controller->visibility().setHiddenBundles({"com.c"}, nullptr);
    ASSERT_TRUE(bed.session().switchedOff("c"));

    // The second controller shares the platform with the first, so it finds the same files and the
    // same switched-off c. Dropping the first one afterwards leaves only the new controller to
    // restore the switch.
    auto relaunched = std::make_unique<AppController>(bed.platform.platform);
    bed.controller.reset();
    relaunched->applicationDidFinishLaunching(false);
    EXPECT_FALSE(bed.session().switchedOff("c")) << "restored before the first scan";
    // The clock has not moved since the launch call, so a generation of 0 shows that the restore
    // happened inside that call and did not wait for the scan due a second later.
    EXPECT_EQ(relaunched->features().menuBarScans.generation(), 0);
}

TEST(controller_refresh, three_requests_during_a_scan_give_one_more_scan)
{
    Bed bed;
    // Starts scan 1, which stays in flight because its background work runs only when the test
    // asks for it.
    bed.controller->refresh();
    ASSERT_TRUE(bed.controller->features().menuBarScans.inFlight());
    bed.controller->refresh();
    bed.controller->refresh();
    bed.controller->refresh();
    // The three requests made meanwhile neither start a scan nor queue background work; they are
    // merely remembered.
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), 1);
    EXPECT_EQ(bed.dispatch().pendingBackground(), 1u);

    // The background step does the scanning and the main step takes in its result. Finishing scan
    // 1 is what starts scan 2, the single follow-up for all three requests.
    bed.dispatch().runBackground();
    bed.dispatch().runMain();
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), 2);
    EXPECT_EQ(bed.dispatch().pendingBackground(), 1u);
    bed.dispatch().runUntilIdle();
    // Still 2 when idle: the remembered request was used up by the follow-up, so scans do not go
    // on chaining.
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), 2);
    EXPECT_FALSE(bed.controller->features().menuBarScans.inFlight());
}

TEST(controller_refresh, hidden_applications_keep_their_item_and_then_become_placeholders)
{
    Bed bed;
    bed.launch();
    // Both hidden and collected positions turn the menu bar switch off, so a and b are each off
    // after the launch.
    ASSERT_TRUE(bed.session().switchedOff("b"));
    ASSERT_TRUE(bed.session().switchedOff("a"));

    // The scanner no longer sees b, but b runs: its item stays with its frame.
    bed.controller->refresh();
    bed.dispatch().runUntilIdle();
    const BarItem* kept = bed.item("com.b");
    ASSERT_NE(kept, nullptr);
    // The middle part of the key tells the two states apart: "b" is the status item seen while it
    // was on the bar, whereas the placeholder checked further down has "saved" there.
    EXPECT_EQ(kept->key, "com.b|b|0");
    EXPECT_FALSE(kept->isPlaceholder);
    EXPECT_GT(kept->frame.width, 0);

    // Not installed at all: titled with its bundle identifier, no icon.
    const BarItem* gone = bed.item("com.gone");
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->isPlaceholder);
    EXPECT_EQ(gone->title, "com.gone");
    EXPECT_FALSE(gone->icon);

    // With b no longer running there is no item left to keep, so the next scan replaces it with a
    // placeholder built from the saved position.
    bed.session().quit("b");
    bed.controller->refresh();
    bed.dispatch().runUntilIdle();
    const BarItem* placeholder = bed.item("com.b");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->key, "com.b|saved|0");
    // The title changes from the running name "Bee" to the file name "Bee Tool". The application
    // is still installed, so unlike com.gone it also has an icon.
    EXPECT_EQ(placeholder->title, "Bee Tool") << "named after its application file";
    EXPECT_TRUE(placeholder->icon);

    // The collected, running a gets exactly one entry.
    EXPECT_EQ(std::count_if(bed.controller->scan().items().begin(), bed.controller->scan().items().end(),
                            [](const BarItemPtr& item) { return item->bundleID == "com.a"; }),
              1);
}

TEST(controller_refresh, launches_and_quits_are_coalesced_and_filtered)
{
    Bed bed;
    bed.launch();
    // Both counters are taken after the launch, so the checks below measure only what the quits
    // and relaunches add.
    const auto scans = bed.controller->features().menuBarScans.generation();
    const auto requests = bed.controller->features().collectionSwitches.visibilityRequest();

    // An application nobody lists quits: nothing happens.
    bed.session().quit("finder");
    // One second is well beyond the 0.4 s for which changes are gathered, so a scan that was
    // merely delayed would have shown up by now.
    bed.dispatch().advance(1);
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans);
    EXPECT_EQ(bed.controller->features().collectionSwitches.visibilityRequest(), requests);

    // A hidden application relaunches under a new pid: applied again and rescanned, once.
    bed.session().relaunch("b");
    bed.session().relaunch("b");
    // 0.39 s is just short of the gathering delay and 0.41 s just past it. Two relaunches in that
    // time lead to one scan, not two.
    bed.dispatch().advance(0.39);
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans);
    bed.dispatch().advance(0.02);
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans + 1);
    // A lower bound only: the scan count is fixed at one more, but the layout may be applied more
    // than once along the way.
    EXPECT_GE(bed.controller->features().collectionSwitches.visibilityRequest(), requests + 1);
}

TEST(controller_refresh, presentations_change_with_positions)
{
    Bed bed;
    bed.launch();
    // A copy, so the edit below changes neither the stored settings nor the scanned items; the two
    // results differ through the position alone.
    Settings settings = bed.controller->store().value();
    const auto before = presentationsOf(settings, bed.controller->scan().items());
    // com.c had no saved position, so this adds an entry where the desk settings have none.
    settings.profiles[0].sections["com.c"] = "收纳";
    const auto after = presentationsOf(settings, bed.controller->scan().items());
    EXPECT_NE(after, before) << "a new position alone redraws";
    // Equal sizes are required before the rows are compared by index.
    ASSERT_EQ(after.size(), before.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < after.size(); ++i)
        differing += after[i] == before[i] ? 0u : 1u;
    EXPECT_EQ(differing, 1u) << "only the row of com.c";
}

TEST(controller_visibility, only_the_latest_request_counts)
{
    Bed bed;
    bed.launch();
    // Without a fresh confirmation both requests are applied and verified.
    bed.controller->visibility().invalidateValidation();
    // Each answer is stored with the number of its request, which lets the test check both the
    // results and the order in which they came.
    std::vector<std::pair<int, bool>> answers;
    bed.controller->features().collectionSwitches.applyNativeVisibility([&](bool ok) { answers.emplace_back(1, ok); });
    bed.controller->features().collectionSwitches.applyNativeVisibility([&](bool ok) { answers.emplace_back(2, ok); });
    bed.dispatch().advance(1);
    // The overtaken request is answered too, with false, so its caller is not left waiting. Only
    // the second, which describes the current layout, may report success.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], (std::pair<int, bool>{1, false}));
    EXPECT_EQ(answers[1], (std::pair<int, bool>{2, true}));
    EXPECT_FALSE(bed.controller->features().collectionSwitches.visibilityFailed());
}

TEST(controller_visibility, status_line)
{
    struct Case {
        const char* name;
        // Alters a fresh desk before the bed is built from it, so the condition already holds at
        // launch.
        std::function<void(virtualmac::Scenario&)> scenario;
        bool access;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"untrusted on 27", [](virtualmac::Scenario& s) { s.trusted = false; }, true,
         "请到隐私与安全 → 设备控制和数据访问开启理栏宝.app；授权并重启后生效"},
        {"untrusted on 26",
         [](virtualmac::Scenario& s) {
             s.trusted = false;
             // Only the system version differs from the case above; it decides which settings pane
             // the message names.
             s.operatingSystemMajorVersion = 26;
         },
         true, "请到隐私与安全 → 辅助功能开启理栏宝.app；授权并重启后生效"},
        {"unsupported", [](virtualmac::Scenario& s) { s.containerFunctionsFound = false; }, true, "当前系统不支持调整菜单栏图标"},
        {"no access", [](virtualmac::Scenario&) {}, false, "点击“启用收纳…”授权，保留专注模式等系统图标"},
        // The write fails: its own problem stays, the on-screen check does not replace it.
        {"write not confirmed", [](virtualmac::Scenario& s) { s.preferenceWritesIgnored = true; }, true,
         "系统未能保存菜单栏开关，请重新授权"},
        {"an icon the switch does not remove", [](virtualmac::Scenario& s) { s.application("b")->ignoresMenuBarSwitch = true; }, true,
         "暂未收纳：Bee；图标保留在菜单栏"},
        {"all well (a placeholder counts)", [](virtualmac::Scenario&) {}, true, "4 个可调整图标 · 收纳和隐藏自动生效"},
    };
    // Each case gets its own bed, so no switch or message carries over. In the last case the count
    // of 4 is a, b and c plus the placeholder for com.gone.
    for (const Case& c : cases) {
        auto scenario = desk();
        c.scenario(scenario);
        Bed bed(scenario, deskSettings, c.access);
        bed.launch();
        bed.controller->features().collectionSwitches.updateVisibilityMessage();
        EXPECT_EQ(bed.controller->message().toStdString(), c.expected) << c.name;
        if (std::string(c.name).starts_with("untrusted")) {
            EXPECT_TRUE(bed.controller->scan().items().empty());
        }
    }

    // An excluded application is not counted.
    Bed bed(desk(), testing::SettingsBuilder().profile("P", "n", {{"com.a", "收纳"}, {"com.b", "隐藏"}}).excluded({"com.c"}).json());
    bed.launch();
    bed.controller->features().collectionSwitches.updateVisibilityMessage();
    EXPECT_EQ(bed.controller->message().toStdString(), "2 个可调整图标 · 收纳和隐藏自动生效");
}

TEST(controller_visibility, without_trust_every_apply_releases_all_switches)
{
    auto scenario = desk();
    Bed bed(scenario);
    bed.launch();
    ASSERT_TRUE(bed.session().switchedOff("b"));
    // Trust is withdrawn only after the launch has switched a and b off, so there is something to
    // release.
    bed.session().setTrusted(false);
    // Optional, so that a callback that was not called differs from one that reported false. The
    // clock does not move before the check, so the answer must come within the call itself.
    std::optional<bool> answer;
    bed.controller->features().collectionSwitches.applyNativeVisibility([&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, false);
    EXPECT_FALSE(bed.session().switchedOff("b"));
    EXPECT_FALSE(bed.session().switchedOff("a"));
}

TEST(controller_visibility, granting_access_restores_then_refreshes)
{
    Bed bed(desk(), deskSettings, /*access=*/false);
    bed.launch();
    // The panel answer has to be queued before collection is enabled, since that call asks for the
    // file and takes the answer at once.
    bed.platform.dialogs.openPanelAnswers = {bed.session().controlCenterPreferenceFile()};
    const auto scans = bed.controller->features().menuBarScans.generation();
    bed.controller->features().collectionSwitches.enableCollection();
    EXPECT_TRUE(bed.controller->visibility().hasAccess());
    // Access is held immediately, but the refresh comes about a second later: none at 0.9 s, one
    // at 1.1 s.
    bed.dispatch().advance(0.9);
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans);
    bed.dispatch().advance(0.2);
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans + 1);
    // Its apply switches b off; once the system has settled, a scan sees where the icons stand.
    bed.dispatch().advance(NativeVisibility::verificationDelay);
    EXPECT_TRUE(bed.session().switchedOff("b"));
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans + 2);

    bed.controller->features().collectionSwitches.openPermission();
    const auto log = bed.session().eventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "open URL x-apple.systempreferences:com.apple.preference.security"), log.end());
}

TEST(controller_refresh, the_timer_rescans_after_90_idle_seconds)
{
    Bed bed;
    bed.launch();
    const auto scans = bed.controller->features().menuBarScans.generation();
    // A scan starts on a timer tick, not at exactly 90 s, so the test checks a range: none after
    // 88 s and one by 104 s.
    bed.dispatch().advance(88);
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans) << "ticks every 15 s, but the last scan is younger than 90 s";
    bed.dispatch().advance(16);
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans + 1);
}

TEST(controller_quit, refused_while_switches_cannot_be_restored)
{
    Bed bed;
    bed.launch();
    ASSERT_TRUE(bed.session().switchedOff("b"));
    // The grant is lost: the switches cannot be restored.
    std::filesystem::remove(*bed.platform.files.applicationSupportFolder() / "理栏宝" / "menu-bar-access.bookmark");
    auto other = std::make_unique<AppController>(bed.platform.platform);
    // The second controller needs its own handler feeding the same counter, otherwise a quit it
    // wrongly allowed would go unnoticed.
    other->setQuitHandler([&](int) { ++bed.quits; });
    other->requestQuit();
    EXPECT_EQ(bed.quits, 0);
    EXPECT_FALSE(other->features().quitting.terminated());
    EXPECT_EQ(other->message().toStdString(), "未能恢复菜单栏图标，请检查收纳授权后再次退出");

    // The refusal above left the switches as they were, so this controller, which still has
    // access, restores b and may quit.
    bed.controller->requestQuit();
    EXPECT_EQ(bed.quits, 1);
    EXPECT_FALSE(bed.session().switchedOff("b"));
    bed.controller->applicationWillTerminate();
    EXPECT_FALSE(bed.controller->features().menuBarScans.timerRunning());
}

// A full or read-only data folder (every write fails) must not hold the user hostage.
TEST(controller_quit, a_data_folder_that_cannot_be_written_refuses_only_a_restore_that_needs_it)
{
    {
        Bed bed(desk(), testing::SettingsBuilder().profile("P", "n").json());
        // The faults are set before the launch, so nothing can be saved from the very start of the
        // run.
        bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
        bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::createFolders);
        bed.launch();
        bed.controller->requestQuit();
        EXPECT_EQ(bed.quits, 1) << "nothing was ever switched off";
    }
    {
        Bed bed;
        bed.launch();
        ASSERT_TRUE(bed.session().switchedOff("b"));
        // Set only after the launch, because switching b off comes first and the test is about the
        // way back.
        bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
        bed.controller->requestQuit();
        EXPECT_EQ(bed.quits, 1) << "switching back on needs no write";
        EXPECT_FALSE(bed.session().switchedOff("b"));
    }
    {
        Bed bed;
        bed.launch();
        ASSERT_TRUE(bed.session().switchedOff("b"));
        // The journal cannot be read, nor moved aside: what it covers is unknown.
        const auto journal = *bed.platform.files.applicationSupportFolder() / "理栏宝" / "visibility-recovery.json";
        std::filesystem::remove(journal);
        // A folder with the journal's name makes reading it as a file fail. The file must be
        // removed first, as the name has to be free.
        std::filesystem::create_directory(journal);
        bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::rename);
        bed.controller->requestQuit();
        // Quitting here could leave icons switched off with no record of which ones, so the
        // controller stays and explains why.
        EXPECT_EQ(bed.quits, 0);
        EXPECT_EQ(bed.controller->message().toStdString(),
                  "未能恢复菜单栏图标：无法读写理栏宝的数据文件夹，请检查磁盘空间与权限后再次退出");
    }
}

TEST(controller_quit, refused_while_a_sheet_is_open)
{
    Bed bed;
    bed.launch();
    bed.controller->features().organizationSheets.batchOrganizationClicked();
    QDialog* sheet = bed.controller->features().organizationSheets.organizationSheet();
    ASSERT_NE(sheet, nullptr);
    bed.controller->requestQuit();
    EXPECT_EQ(bed.quits, 0);
    EXPECT_EQ(bed.controller->message().toStdString(), "请先保存或取消正在编辑的设置，再退出或安装更新");
    // The open sheet is checked before any switch is restored; a refused quit must not bring
    // hidden icons back.
    EXPECT_TRUE(bed.session().switchedOff("b")) << "nothing was released";

    // No events are processed between the close and the next request, so closing the sheet must
    // lift the refusal at once.
    sheet->close();
    bed.controller->requestQuit();
    EXPECT_EQ(bed.quits, 1);
}

TEST(controller_launch, a_failed_clean_up_save_is_reported)
{
    Bed bed(
        desk(),
        R"({"activeID":"P","profiles":[{"id":"P","name":"n","sections":{},"organization":{"groups":[],"memberships":{},"pinnedBundles":[]}}]})");
    // The new controller is built while writes still work. They fail from the next line on, so the
    // save that goes wrong belongs to the launch call.
    bed.controller = std::make_unique<AppController>(bed.platform.platform);
    bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
    bed.controller->applicationDidFinishLaunching(false);
    EXPECT_EQ(bed.controller->message().toStdString(), "旧配置整理未保存，请检查磁盘空间与文件权限");
    // The need for clean-up stays recorded after the failed save, so the work is not taken for
    // done.
    EXPECT_TRUE(bed.controller->store().requiresFeatureCleanup());
}

TEST(controller_refresh, running_helpers_of_added_applications_are_owned)
{
    auto main = application("main", "com.main");
    // The owner is known from the added applications in the settings, so its helpers are matched
    // even though it is not running itself.
    main.running = false;
    auto helper = application("helper", "com.main.helper", {statusItem("h")});
    helper.bundlePath = "Applications/main.app/Contents/Library/LoginItems/Helper.app";
    auto nested = application("nested", "com.main.nested");
    // Lies much deeper inside main.app than the login item, which shows that ownership is not tied
    // to one fixed subfolder.
    nested.bundlePath = "Applications/main.app/Contents/Frameworks/X.framework/Versions/A/Helpers/Y.app";
    Bed bed(scenarioWith({main, helper, nested, application("solo", "com.solo")}),
            testing::SettingsBuilder().profile("P", "n").added("com.main", "Main").json());
    bed.controller->features().addedApplications.updateAddedAppOwners(bed.platform.mac.mac.workspace().runningApplications());
    // Maps each helper to its owner. com.solo lies outside main.app and must not appear.
    EXPECT_EQ(bed.controller->store().value().addedAppOwners,
              (std::map<std::string, std::string>{{"com.main.helper", "com.main"}, {"com.main.nested", "com.main"}}));
}

TEST(controller_launch, a_settings_file_set_aside_is_named_once_in_the_status_line)
{
    // Well-formed JSON, but the identifier is a number where the other settings here have text, so
    // the whole file is rejected and defaults are used.
    Bed bed(desk(), "{\"activeID\": 3}");
    bed.launch();  // the first scan's save keeps the unreadable file aside
    bed.controller->features().collectionSwitches.updateVisibilityMessage();
    EXPECT_EQ(bed.controller->message().toStdString(), "设置文件无法读取，已改用默认配置；原文件保留为“settings.rejected.json”");
    EXPECT_TRUE(std::filesystem::exists(*bed.platform.files.applicationSupportFolder() / "理栏宝" / "settings.rejected.json"));
}

}  // namespace
}  // namespace lilanbao

namespace lilanbao {
namespace {

// "启用收纳…" with the grant already held asks for nothing, restores the switches and applies the
// layout again after the refresh, and says so on the status line.
TEST(controller_visibility, enabling_again_with_the_grant_held_says_it_applied_the_layout_again)
{
    Bed bed;
    bed.launch();
    // The window is shown first so that the simulated click reaches a visible button.
    bed.controller->showWindow();
    ASSERT_TRUE(bed.session().switchedOff("b"));
    QTest::mouseClick(bed.controller->window()->enableButton, Qt::LeftButton);
    EXPECT_TRUE(bed.platform.dialogs.openPanelsShown.empty()) << "the grant is not asked for again";
    // Read before the clock moves, so this is the message shown while the work is still under way.
    EXPECT_EQ(bed.controller->message().toStdString(), "收纳已启用，正在重新应用图标布局…");
    // Covers the second until the refresh, then the wait for verification, with 0.1 s to spare.
    // The message may claim success only after both.
    bed.dispatch().advance(1.0 + NativeVisibility::verificationDelay + 0.1);
    EXPECT_EQ(bed.controller->message().toStdString(), "收纳已启用，已重新应用图标布局");
    EXPECT_TRUE(bed.session().switchedOff("b"));
}

}  // namespace
}  // namespace lilanbao
