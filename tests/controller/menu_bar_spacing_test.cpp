// The menu bar spacing: the sheet's forecast for each choice, the journaled write of the two
// per-host keys, reopening the applications that read them at launch, the status line's hint,
// and a start after a change was cut short. On a virtual Mac with virtual time.
#include "controller/app_controller.h"

#include "layout/menu_bar_spacing.h"
#include "sheets/menu_bar_spacing_sheet.h"
#include "support/controller_bed.h"
#include "support/qt_wait.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace lilanbao {
namespace {

using testing::application;
using testing::statusItem;

std::string appID(int n)
{
    return "app" + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

// The system's items as the default scenario has them: four of 28 points and the clock.
virtualmac::ScenarioApplication controlCenter()
{
    auto center = application("controlcenter", std::string(virtualmac::controlCenterBundleID),
                              {statusItem("com.apple.menuextra.focusmode", "专注", 28), statusItem("com.apple.menuextra.wifi", "Wi-Fi", 28),
                               statusItem("com.apple.menuextra.sound", "Sound", 28),
                               statusItem("com.apple.menuextra.controlcenter", "Control Center", 28),
                               statusItem("com.apple.menuextra.clock", "12月15日 周二 14:30", 130)});
    center.bundlePath = "System/Library/CoreServices/ControlCenter.app";
    center.activationPolicy = ActivationPolicy::prohibited;
    center.registered = false;
    return center;
}

// A 1512-point display with a 190-point camera housing, the system's items (242 points), this
// program's (24) and `count` icons of 25 points: 387 points hold 15 of them at the defaults. At
// 紧凑 each is 17, and 22 of them take 374 once reopened, with the system's items as they are.
virtualmac::Scenario iconsBesideTheHousing(int count = 22)
{
    virtualmac::Scenario scenario;
    scenario.displays[0].notch = 190;
    scenario.applications.push_back(controlCenter());
    for (int n = 1; n <= count; ++n) {
        auto app = application(appID(n), "com.example." + appID(n), {statusItem(appID(n), std::nullopt, 25)});
        app.name = "应用" + std::to_string(n);
        scenario.applications.push_back(app);
    }
    return scenario;
}

std::string allShown(int count = 22)
{
    std::map<std::string, std::string> positions;
    std::set<std::string> known;
    for (int n = 1; n <= count; ++n) {
        positions.emplace("com.example." + appID(n), "显示");
        known.insert("com.example." + appID(n));
    }
    return testing::SettingsBuilder().profile("P", "默认配置", positions).seen(known).json();
}

struct Bed : testing::ControllerBed {
    explicit Bed(virtualmac::Scenario scenario = iconsBesideTheHousing(), const std::string& settings = allShown())
        : ControllerBed(std::move(scenario), settings.c_str())
    {
        launch();
        controller->showWindow();
        dispatch().advance(3);
    }

    MenuBarSpacing& spacing() { return controller->features().menuBarSpacing; }
    // Chosen from the ⋯ menu, as a person would.
    MenuBarSpacingSheet* openFromMenu()
    {
        const auto menu = controller->features().settingsWindow.makeProfileActionsMenu();
        for (QAction* entry : menu->actions())
            if (entry->text() == QStringLiteral("菜单栏间距…"))
                entry->trigger();
        return spacing().sheet();
    }
    std::set<std::string> offScreen()
    {
        std::set<std::string> found;
        for (const auto& item : session().menuBar())
            if (item.covered && item.bundleIdentifier)
                found.insert(*item.bundleIdentifier);
        return found;
    }
    std::map<std::string, int> pids()
    {
        std::map<std::string, int> found;
        for (const auto& process : session().runningProcesses())
            found[process.appId] = process.pid;
        return found;
    }
    std::map<std::string, Rect> frames()
    {
        std::map<std::string, Rect> found;
        for (const auto& item : session().menuBar())
            found[item.own ? "own" : item.appId + "/" + item.title] = item.frame;
        return found;
    }
    std::optional<PreferenceValue> key(std::string_view name) { return platform.platform.preferences.currentHostGlobalValue(name); }
    std::optional<SpacingRecord> record()
    {
        const auto text = platform.files.read(spacing().recordFile());
        return text ? decodeSpacingRecord(*text) : std::nullopt;
    }
    // 应用 with a choice, then 重新打开 n 个应用 and its confirmation, to the end.
    void applyAndReopen(MenuBarSpacingSheet& sheet, QRadioButton* choice)
    {
        QTest::mouseClick(choice, Qt::LeftButton);
        QTest::mouseClick(sheet.applyButton(), Qt::LeftButton);
        ASSERT_TRUE(sheet.offerShown());
        ASSERT_TRUE(sheet.relaunchButton()->isVisible());
        QTest::mouseClick(sheet.relaunchButton(), Qt::LeftButton);
        reopened();
    }
    // Time for every application to quit (or be given up on) and open, and the scan after.
    void reopened() { dispatch().advance(22 * (MenuBarSpacing::reopenDelay + 0.1) + MenuBarSpacing::quitTimeout + 3); }
};

// The hint beside 全部收纳 appears only where a tighter spacing fits every shown icon, and it
// opens the sheet.
TEST(menu_bar_spacing, the_status_line_says_when_a_tighter_spacing_would_fit_them_all)
{
    {
        Bed bed;
        ASSERT_EQ(bed.offScreen().size(), 7u);
        EXPECT_EQ(bed.controller->message().toStdString(), "22 个可调整图标 · 7 个显示的图标在菜单栏放不下，收紧菜单栏间距后可全部放下");
        QPushButton* tighten = bed.controller->window()->tightenSpacingButton;
        ASSERT_TRUE(tighten->isVisible());
        EXPECT_TRUE(bed.controller->window()->collectOverflowButton->isVisible());
        QTest::mouseClick(tighten, Qt::LeftButton);
        EXPECT_NE(bed.spacing().sheet(), nullptr);
    }
    {
        // Fifty icons: even 2 points apart, 50 × 11 do not go into the 471 points there are.
        Bed bed(iconsBesideTheHousing(50), allShown(50));
        EXPECT_EQ(bed.controller->message().toStdString(), "50 个可调整图标 · 35 个显示的图标在菜单栏放不下");
        EXPECT_FALSE(bed.controller->window()->tightenSpacingButton->isVisible());
    }
    {
        // Without the housing everything fits: no hint, no button.
        auto scenario = iconsBesideTheHousing();
        scenario.displays[0].notch = 0;
        Bed bed(scenario);
        EXPECT_EQ(bed.controller->message().toStdString(), "22 个可调整图标 · 收纳和隐藏自动生效");
        EXPECT_FALSE(bed.controller->window()->tightenSpacingButton->isVisible());
    }
}

// Each choice's sentence and the preview come from the layout rule over the scan: 15 of the 22
// fit now; 紧凑 fits them all once the applications are reopened; 12 points fit 18, and 19 once
// the system's items take it too at the next log in.
TEST(menu_bar_spacing, the_sheet_says_how_many_fit_with_each_choice)
{
    Bed bed;
    MenuBarSpacingSheet* sheet = bed.openFromMenu();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->defaultChoice()->isChecked()) << "the keys are not set";
    EXPECT_FALSE(sheet->restoreButton()->isEnabled()) << "nothing to restore";
    EXPECT_EQ(sheet->beforeChoice(), nullptr);
    const auto sentence = [&](int choice) { return sheet->sentenceLabel(choice)->text().toStdString(); };
    EXPECT_EQ(sentence(0), "显示的 22 个图标中放得下 15 个");
    EXPECT_EQ(sentence(1), "重新打开应用后，显示的 22 个图标全部放得下");
    EXPECT_EQ(sentence(2), "重新打开应用后，显示的 22 个图标全部放得下");
    const auto drawnIcons = [&] {
        const auto& shown = sheet->preview()->drawn();
        return std::count(shown.begin(), shown.end(), true) - 6;  // less the system's items and this program's
    };
    EXPECT_EQ(drawnIcons(), 15);

    // The slider, from the keyboard: it chooses 自定 and says its own sentence.
    sheet->slider()->setFocus();
    for (int step = 0; step < 2; ++step)
        QTest::keyClick(sheet->slider(), Qt::Key_PageDown);
    EXPECT_EQ(sheet->slider()->value(), 12);
    EXPECT_TRUE(sheet->customChoice()->isChecked());
    EXPECT_EQ(sentence(3), "重新打开应用后放得下 22 个中的 18 个，下次登录后放得下 19 个");
    EXPECT_EQ(drawnIcons(), 18) << "the preview draws the bar once they are reopened";
    EXPECT_EQ(sheet->customChoice()->accessibleDescription().toStdString(), sentence(3));

    QTest::mouseClick(sheet->compactChoice(), Qt::LeftButton);
    EXPECT_EQ(drawnIcons(), 22);
    EXPECT_EQ(sheet->chosen(), SpacingPreferences::of(compactSpacing));

    sheet->cancel();
    bed.dispatch().runUntilIdle();
    EXPECT_FALSE(bed.key(StatusItemSpacing::spacingKey)) << "取消 writes nothing";
    EXPECT_FALSE(bed.record());
}

// 应用 writes the record, then both keys; 重新打开 names the applications, asks first, and quits and
// opens each: their icons then take the new room, every icon fits and opens. The system's agents
// and this program run on as they were.
TEST(menu_bar_spacing, applying_reopens_the_named_applications_and_then_every_icon_fits)
{
    Bed bed;
    const auto before = bed.pids();
    MenuBarSpacingSheet* sheet = bed.openFromMenu();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->compactChoice(), Qt::LeftButton);
    QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);

    EXPECT_EQ(bed.key(StatusItemSpacing::spacingKey), PreferenceValue(std::int64_t{8}));
    EXPECT_EQ(bed.key(StatusItemSpacing::paddingKey), PreferenceValue(std::int64_t{8}));
    const auto written = bed.record();
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->before.unset());
    EXPECT_EQ(written->written, SpacingPreferences::of(compactSpacing));
    EXPECT_FALSE(written->finished) << "until the offer is answered";
    ASSERT_TRUE(sheet->offerShown());
    EXPECT_EQ(sheet->relaunchButton()->text().toStdString(), "重新打开 22 个应用");
    // Left to right, as the bar shows them: the newest leftmost.
    EXPECT_NE(sheet->offerNames()->text().indexOf(QStringLiteral("重新打开 应用22、应用21、")), -1)
        << sheet->offerNames()->text().toStdString();
    EXPECT_NE(sheet->offerNames()->text().indexOf(QStringLiteral("应用2 和 应用1 后")), -1);
    EXPECT_EQ(sheet->offerNames()->text().indexOf(QStringLiteral("控制中心")), -1);
    EXPECT_EQ(bed.frames().size(), 28u);
    EXPECT_EQ(bed.offScreen().size(), 7u) << "nothing moves before the applications are reopened";

    QTest::mouseClick(sheet->relaunchButton(), Qt::LeftButton);
    ASSERT_EQ(bed.platform.dialogs.alertsShown.size(), 1u);
    const Alert& asked = bed.platform.dialogs.alertsShown.back();
    EXPECT_EQ(asked.messageText, "重新打开 22 个应用？");
    EXPECT_NE(asked.informativeText.find("应用22"), std::string::npos);
    bed.reopened();

    const auto after = bed.pids();
    for (int n = 1; n <= 22; ++n)
        EXPECT_NE(after.at(appID(n)), before.at(appID(n))) << appID(n) << " was quit and opened again";
    EXPECT_EQ(after.at("controlcenter"), before.at("controlcenter")) << "never the system's own";
    EXPECT_EQ(bed.session().ownPid(), after.at("__self__"));
    EXPECT_EQ(after.at("__self__"), before.at("__self__"));
    EXPECT_TRUE(bed.offScreen().empty());
    EXPECT_TRUE(bed.controller->features().iconsThatDoNotFit.icons().empty());
    EXPECT_EQ(sheet->progressLabel()->text().toStdString(), "已重新打开 22 个应用，它们的图标已按新的间距排列");
    const auto finished = bed.record();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(finished->finished);
    EXPECT_TRUE(finished->reopen.empty());
    EXPECT_EQ(bed.controller->message().toStdString(), "22 个可调整图标 · 收纳和隐藏自动生效");

    // Every icon opens from the bar.
    for (const auto& item : bed.session().menuBar()) {
        if (item.own)
            continue;
        const Point centre{item.frame.x + item.frame.width / 2, item.frame.y + 12};
        EXPECT_TRUE(bed.session().pressItemAt(centre)) << item.appId;
        bed.session().finishMenuAt(centre, {});
    }
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(bed.spacing().sheet(), nullptr);

    // The values belong to this computer: an exported configuration has nothing of them.
    const std::filesystem::path file = bed.platform.files.homeFolder() / "理栏宝配置.json";
    bed.platform.dialogs.savePanelAnswers = {file};
    bed.controller->features().configurationFiles.exportClicked();
    const auto exported = bed.platform.files.read(file);
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->find("NSStatusItem"), std::string::npos);
    EXPECT_EQ(exported->find("spacing"), std::string::npos);
}

// One application asks about unsaved work and stays; another quits but cannot be opened again.
// Each is named; the one that stayed keeps its icon where and as wide as it was.
TEST(menu_bar_spacing, an_application_that_stays_or_cannot_open_again_is_named)
{
    auto scenario = iconsBesideTheHousing();
    scenario.application(appID(3))->refusesToQuit = true;
    scenario.application(appID(5))->failsToOpen = true;
    Bed bed(scenario);
    const auto stayed = bed.frames().at(appID(3) + "/" + appID(3));
    const int stayedPid = bed.pids().at(appID(3));
    MenuBarSpacingSheet* sheet = bed.openFromMenu();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NO_FATAL_FAILURE(bed.applyAndReopen(*sheet, sheet->compactChoice()));

    EXPECT_EQ(sheet->progressLabel()->text().toStdString(),
              "已重新打开 20 个应用，它们的图标已按新的间距排列；“应用5”已退出，但未能重新打开：无法打开应用程序“应用5”。；"
              "“应用3”没有退出，它的图标保持原样");
    EXPECT_EQ(bed.pids().at(appID(3)), stayedPid);
    EXPECT_EQ(bed.frames().at(appID(3) + "/" + appID(3)).width, stayed.width) << "laid out as it read at launch";
    EXPECT_FALSE(bed.pids().contains(appID(5)));
    EXPECT_TRUE(bed.record()->finished);
}

// The record comes first: when it cannot be written nothing is; when the system does not keep
// the keys, what was there goes back.
TEST(menu_bar_spacing, nothing_is_written_unless_the_record_is_and_a_refused_write_is_undone)
{
    {
        Bed bed;
        MenuBarSpacingSheet* sheet = bed.openFromMenu();
        ASSERT_NE(sheet, nullptr);
        bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::diskFull);
        QTest::mouseClick(sheet->compactChoice(), Qt::LeftButton);
        QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet->offerShown());
        EXPECT_TRUE(sheet->errorLabel()->isVisible());
        EXPECT_EQ(sheet->errorLabel()->text().toStdString(), "未能在理栏宝的数据文件夹里记下原来的间距，没有更改。请检查磁盘空间和权限。");
        EXPECT_FALSE(bed.key(StatusItemSpacing::spacingKey));
    }
    {
        Bed bed;
        bed.platform.platform.preferences.setCurrentHostGlobalValue(StatusItemSpacing::spacingKey, std::int64_t{12});
        ASSERT_TRUE(bed.platform.platform.preferences.synchronizeCurrentHostGlobals());
        MenuBarSpacingSheet* sheet = bed.openFromMenu();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->customChoice()->isChecked());
        EXPECT_EQ(sheet->slider()->value(), 12);
        bed.session().setPreferenceWriteFault([](PosixFileSystem::Step step, const std::filesystem::path& path) {
            return step == PosixFileSystem::Step::rename && path.string().find("ByHost") != std::string::npos ? EROFS : 0;
        });
        QTest::mouseClick(sheet->tighterChoice(), Qt::LeftButton);
        QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet->offerShown());
        EXPECT_EQ(sheet->errorLabel()->text().toStdString(), "系统没有保存菜单栏间距，间距保持原样。");
        EXPECT_EQ(bed.key(StatusItemSpacing::spacingKey), PreferenceValue(std::int64_t{12}));
        EXPECT_FALSE(bed.key(StatusItemSpacing::paddingKey));
        const auto record = bed.record();
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->finished);
        EXPECT_EQ(record->written, record->before) << "no change of the program stands";
    }
}

// Killed after the keys were written, with one application quit and not yet open again: the next
// start opens it, says what stands, and offers what was there before; 恢复系统默认 then removes
// both keys.
TEST(menu_bar_spacing, a_start_after_a_crash_knows_the_change_and_can_undo_it)
{
    Bed bed;
    // A value a person set once in Terminal.
    bed.platform.platform.preferences.setCurrentHostGlobalValue(StatusItemSpacing::spacingKey, std::string("14"));
    ASSERT_TRUE(bed.platform.platform.preferences.synchronizeCurrentHostGlobals());
    MenuBarSpacingSheet* sheet = bed.openFromMenu();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->compactChoice(), Qt::LeftButton);
    QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    bed.platform.dialogs.holdAnswers = true;
    QTest::mouseClick(sheet->relaunchButton(), Qt::LeftButton);
    bed.platform.dialogs.holdAnswers = false;
    bed.platform.dialogs.answerHeld();
    bed.dispatch().runMain();  // the leftmost application quits; the program is killed before it opens it
    ASSERT_FALSE(bed.pids().contains(appID(22)));
    const auto cut = bed.record();
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->finished);
    ASSERT_EQ(cut->reopen.size(), 1u);

    bed.controller.reset();
    bed.dispatch().runUntilIdle();
    EXPECT_FALSE(bed.pids().contains(appID(22))) << "nobody opened it";
    bed.controller = std::make_unique<AppController>(bed.platform.platform);
    bed.launch();
    bed.controller->showWindow();
    EXPECT_TRUE(bed.pids().contains(appID(22))) << "the start opened it again";
    EXPECT_EQ(bed.controller->message().toStdString(),
              "理栏宝上次更改菜单栏间距时没有做完：新的间距已写入，可在“菜单栏间距”中恢复；已重新打开 “应用22”");
    EXPECT_TRUE(bed.record()->finished);

    sheet = bed.openFromMenu();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->beforeChoice(), nullptr) << "what was there before the change";
    EXPECT_EQ(sheet->beforeChoice()->text().toStdString(), "更改前的值");
    EXPECT_TRUE(sheet->compactChoice()->isChecked());
    EXPECT_TRUE(sheet->restoreButton()->isEnabled());
    QTest::mouseClick(sheet->beforeChoice(), Qt::LeftButton);
    EXPECT_EQ(sheet->chosen().spacing, PreferenceValue(std::string("14"))) << "as it was, text and all";

    QTest::mouseClick(sheet->restoreButton(), Qt::LeftButton);
    EXPECT_FALSE(bed.key(StatusItemSpacing::spacingKey));
    EXPECT_FALSE(bed.key(StatusItemSpacing::paddingKey));
    ASSERT_TRUE(sheet->offerShown());
    EXPECT_EQ(sheet->offerText()->text().toStdString(), "已恢复系统默认的菜单栏间距");
    QTest::mouseClick(sheet->laterButton(), Qt::LeftButton);
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(bed.controller->message().toStdString(), "已恢复系统默认的菜单栏间距，下次登录时生效");
    EXPECT_TRUE(bed.record()->finished);
    EXPECT_TRUE(bed.record()->written.unset());
}

// The default scenario with the housing: 13 icons of twelve applications set to 显示, 9 of them
// fit; 紧凑 fits 12 once the applications are reopened (the bare sysmon and the system's items keep
// their room until the next log in), 更紧凑 all 13. The virtual Mac lays them out so.
TEST(menu_bar_spacing, the_default_scenario_beside_the_housing)
{
    auto scenario = virtualmac::defaultScenario();
    scenario.displays[0].notch = 190;
    std::map<std::string, std::string> positions;
    std::set<std::string> known;
    for (const auto& app : scenario.applications)
        if (app.running && app.bundleIdentifier && !app.items.empty() && !app.bundleIdentifier->starts_with("com.apple.")) {
            positions.emplace(*app.bundleIdentifier, "显示");
            known.insert(*app.bundleIdentifier);
        }
    ASSERT_EQ(positions.size(), 12u);
    const std::string settings = testing::SettingsBuilder().profile("P", "默认配置", positions).seen(known).json();
    const auto countedOffScreen = [](Bed& bed) {
        std::size_t count = 0;
        for (const auto& item : bed.session().menuBar())
            count += item.covered && item.bundleIdentifier && item.appId != "controlcenter" ? 1u : 0u;
        return count;
    };
    for (const bool tighter : {false, true}) {
        SCOPED_TRACE(tighter ? "更紧凑" : "紧凑");
        Bed bed(scenario, settings);
        EXPECT_EQ(countedOffScreen(bed), 4u);
        MenuBarSpacingSheet* sheet = bed.openFromMenu();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->sentenceLabel(0)->text().toStdString(), "显示的 13 个图标中放得下 9 个");
        EXPECT_EQ(sheet->sentenceLabel(1)->text().toStdString(), "重新打开应用后放得下 13 个中的 12 个，下次登录后全部放得下");
        EXPECT_EQ(sheet->sentenceLabel(2)->text().toStdString(), "重新打开应用后，显示的 13 个图标全部放得下");
        ASSERT_NO_FATAL_FAILURE(bed.applyAndReopen(*sheet, tighter ? sheet->tighterChoice() : sheet->compactChoice()));
        EXPECT_EQ(countedOffScreen(bed), tighter ? 0u : 1u);
        EXPECT_EQ(bed.controller->features().iconsThatDoNotFit.icons().size(), tighter ? 0u : 1u);
    }
}

// From the keyboard alone: an arrow key moves the choice, Tab reaches 应用 and, on the offer,
// 下次登录时生效.
TEST(menu_bar_spacing, the_sheet_is_worked_from_the_keyboard)
{
    Bed bed;
    MenuBarSpacingSheet* sheet = bed.openFromMenu();
    ASSERT_NE(sheet, nullptr);
    const auto tabTo = [](QWidget* target) {
        for (int i = 0; i < 20 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    };
    // The sheet takes the keyboard by itself, on its first control.
    ASSERT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == sheet; }, 2000));
    ASSERT_EQ(QApplication::focusWidget(), sheet->defaultChoice());
    QTest::keyClick(sheet->defaultChoice(), Qt::Key_Down);
    EXPECT_TRUE(sheet->compactChoice()->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), sheet->compactChoice());
    ASSERT_TRUE(tabTo(sheet->applyButton()));
    QTest::keyClick(sheet->applyButton(), Qt::Key_Space);
    ASSERT_TRUE(sheet->offerShown());
    EXPECT_EQ(QApplication::focusWidget(), sheet->relaunchButton()) << "the offer starts on 重新打开";
    ASSERT_TRUE(tabTo(sheet->laterButton()));
    QTest::keyClick(sheet->laterButton(), Qt::Key_Space);
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(bed.spacing().sheet(), nullptr);
    EXPECT_EQ(bed.key(StatusItemSpacing::spacingKey), PreferenceValue(std::int64_t{8}));
    EXPECT_TRUE(bed.record()->finished);
    EXPECT_EQ(bed.controller->message().toStdString(), "菜单栏间距已更改，下次登录时生效");
    EXPECT_EQ(bed.offScreen().size(), 7u) << "until the next log in";
}

TEST(menu_bar_spacing, the_sentence_for_each_case)
{
    const struct {
        SpacingForecast forecast;
        bool reopening;
        const char* expected;
    } cases[] = {
        {{0, 0, 0, 0}, true, "没有设为显示的图标"},
        {{22, 15, 15, 15}, false, "显示的 22 个图标中放得下 15 个"},
        {{9, 9, 9, 9}, false, "显示的 9 个图标全部放得下"},
        {{22, 15, 22, 22}, true, "重新打开应用后，显示的 22 个图标全部放得下"},
        {{22, 15, 18, 18}, true, "重新打开应用后，显示的 22 个图标中放得下 18 个"},
        {{22, 15, 18, 22}, true, "重新打开应用后放得下 22 个中的 18 个，下次登录后全部放得下"},
        {{22, 15, 18, 19}, true, "重新打开应用后放得下 22 个中的 18 个，下次登录后放得下 19 个"},
        {{22, 15, 15, 17}, false, "下次登录后，显示的 22 个图标中放得下 17 个"},
        {{22, 15, 15, 22}, false, "下次登录后，显示的 22 个图标全部放得下"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuBarSpacingSheet::sentence(c.forecast, c.reopening).toStdString(), c.expected);
}

}  // namespace
}  // namespace lilanbao
