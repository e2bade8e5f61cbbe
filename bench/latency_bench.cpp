// Latency a user feels, in real time, on the program as it runs on the virtual Mac (every port,
// the Qt event loop and its background threads, offscreen):
//   - start: from constructing the program to its status item standing in the menu bar;
//   - position: from choosing 隐藏 in a row of the item list to the icon gone from the menu bar,
//     and from choosing 显示 again to the icon back;
//   - drawer: from a click on a collected icon in the drawer to a menu on screen: the icon's own
//     menu in the menu bar when the icon is switched off (it is let back and pressed), the menu
//     rebuilt from the application's own when collected icons are revealed.
// Each round starts the program afresh on a new home, as a returning user with access granted.
//
//   latency_bench [rounds]     (default 20; prints medians and 95th percentiles in ms)
#include "app/program.h"
#include "settings_window/item_table.h"
#include "settings_window/segmented_control.h"
#include "settings_window/settings_window.h"
#include "support/temporary_folder.h"

#include "drawer/collection_drawer.h"
#include "drawer/tray_icon_button.h"
#include "platform/virtualtime/virtual_time_dispatch.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace lilanbao;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the event loop until `done` holds, checking every millisecond; false after `limit` seconds.
bool runUntil(const std::function<bool()>& done, double limit = 10)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    check.setInterval(1);
    bool reached = false;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) {
            reached = true;
            loop.quit();
        }
    });
    QTimer::singleShot(static_cast<int>(limit * 1000), &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return reached;
}

struct Samples {
    std::vector<double> values;
    int failures = 0;

    void add(std::optional<double> milliseconds)
    {
        if (milliseconds)
            values.push_back(*milliseconds);
        else
            ++failures;
    }
};

// Clicks `button` and times until `shown` holds, checking every millisecond, inside a menu's own
// event loop too; then closes whatever popup is open, as the person dismissing the menu does.
std::optional<double> timeClickUntil(QWidget* button, const std::function<bool()>& shown)
{
    std::optional<double> elapsed;
    Clock::time_point clicked;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!elapsed && shown())
            elapsed = millisecondsSince(clicked);
        if (QWidget* popup = QApplication::activePopupWidget(); elapsed && popup)
            popup->close();
    });
    watch.start();
    clicked = Clock::now();
    QTest::mouseClick(button, Qt::LeftButton);
    // Until the menu is gone again: a menu still to be drawn would otherwise stay open for good.
    runUntil([&] { return elapsed && !shown() && !QApplication::activePopupWidget(); }, 5);
    return elapsed;
}

void report(const char* name, Samples samples)
{
    auto& v = samples.values;
    std::sort(v.begin(), v.end());
    if (v.empty()) {
        std::printf("| %s | — | — | 0 | %d |\n", name, samples.failures);
        return;
    }
    const double median = v[v.size() / 2];
    const double p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
    std::printf("| %s | %.1f | %.1f | %zu | %d |\n", name, median, p95, v.size(), samples.failures);
}

const char* const settingsJson =
    R"({"version":1,"activeID":"P","profiles":[{"id":"P","name":"默认配置","sections":{)"
    R"("com.clouddock.mac":"收纳","com.clipnest.app":"收纳","io.tomatotimer.mac":"隐藏","app.skycast.weather":"显示"}}],)"
    R"("additions":{"catalog":{"seeded":true,"knownBundles":["app.skycast.weather","com.clipnest.app","com.clouddock.mac",)"
    R"("com.dropdeck.helper","com.linguabar.translator","com.netpulse.menubar","com.powerpeek.mac","com.safetunnel.client",)"
    R"("com.snapgrid.app","fm.tunetray.player","io.tomatotimer.mac","net.quickjot.app","com.freshidea.app"],"pending":{}},)"
    R"("newIconPolicy":"show","scenes":{"enabled":false,"manuallyPaused":false},"onboardingComplete":true}})";

// A virtual Mac home as a returning user leaves it: settings with positions, access granted.
void prepareHome(const std::filesystem::path& home)
{
    VirtualTimeDispatch dispatch;
    virtualmac::VirtualMac mac(home, dispatch);
    const auto folder = home / "Library" / "Application Support" / "理栏宝";
    const auto bookmark = mac.bookmarks().create(mac.session().controlCenterPreferenceFile());
    testing::writeFile(folder / "menu-bar-access.bookmark", std::string(bookmark->begin(), bookmark->end()));
    testing::writeFile(folder / "settings.json", settingsJson);
}

bool iconInMenuBar(Program& program, const std::string& appId)
{
    const auto bar = program.mac().session().menuBar();
    return std::any_of(bar.begin(), bar.end(), [&](const auto& item) { return item.appId == appId; });
}

QComboBox* positionPopup(AppController& controller, const std::string& bundle)
{
    const auto& rows = controller.features().itemList.rows();
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const BarItemPtr& item) { return item->bundleID == bundle; });
    if (found == rows.end())
        return nullptr;
    QWidget* cell = controller.window()->table->cellControl(static_cast<int>(found - rows.begin()), ItemListModel::positionColumn);
    return cell ? cell->findChild<QComboBox*>() : nullptr;
}

// Chooses a position from the row's popup as a click on one of its entries does; the time it
// was chosen, or absent when the row or its popup is not there.
std::optional<Clock::time_point> choose(AppController& controller, const std::string& bundle, const QString& position)
{
    QComboBox* popup = positionPopup(controller, bundle);
    if (!popup)
        return std::nullopt;
    const int index = popup->findText(position);
    const auto chosen = Clock::now();
    popup->setCurrentIndex(index);
    emit popup->activated(index);
    return chosen;
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string shown = "app.skycast.weather";
    const std::string shownApp = "skycast";

    Samples start;
    Samples hidden;
    Samples back;
    Samples nativeMenu;
    Samples proxyMenu;
    for (int round = 0; round < rounds; ++round) {
        testing::TemporaryFolder data;
        const auto home = data.path() / "virtual-mac";
        prepareHome(home);

        const auto launched = Clock::now();
        Program program(home);
        AppController& controller = program.controller();
        controller.setQuitHandler([](int) {});
        program.showMenuBarStrip();
        QTimer::singleShot(0, &controller, [&controller] { controller.applicationDidFinishLaunching(false); });
        const bool drawn = runUntil([&] {
            const auto* item = program.statusBar().item();
            return item && !item->symbol().empty() && item->screenFrame();
        });
        start.add(drawn ? std::optional(millisecondsSince(launched)) : std::nullopt);

        // Settled: the first scan applied the positions (the collected icons are gone).
        if (!runUntil([&] { return !iconInMenuBar(program, "clouddock") && iconInMenuBar(program, shownApp); })) {
            ++hidden.failures;
            continue;
        }
        controller.showWindow();
        controller.window()->sectionFilter->setSelectedSegment(SettingsWindow::allTab);
        emit controller.window()->sectionFilter->segmentChosen(SettingsWindow::allTab);
        const auto timeChoice = [&](const QString& position, bool iconGone) -> std::optional<double> {
            const auto chosen = choose(controller, shown, position);
            if (chosen && runUntil([&] { return iconInMenuBar(program, shownApp) != iconGone; }))
                return millisecondsSince(*chosen);
            return std::nullopt;
        };
        hidden.add(timeChoice(QStringLiteral("隐藏"), true));
        back.add(timeChoice(QStringLiteral("显示"), false));
        controller.window()->close();

        // A collected icon is switched off, so a click on it in the drawer lets it back into the
        // menu bar and presses it there: its own menu opens in the menu bar.
        program.statusBar().item()->click(MouseButton::left);
        CollectionDrawer* cells = controller.features().drawer.drawer();
        const auto drawerOpen = [&] { return cells && controller.features().drawer.panel()->isVisible() && cells->cellCount() > 0; };
        const auto openNativeMenu = [&] {
            const auto bar = program.mac().session().menuBar();
            return std::any_of(bar.begin(), bar.end(), [](const auto& item) { return item.menuOpen; });
        };
        // The strip draws an open menu as a popup of its own; closing it is the person dismissing
        // the menu, which the strip reports to the session.
        if (runUntil(drawerOpen)) {
            nativeMenu.add(timeClickUntil(cells->cellButton(0), openNativeMenu));
        } else {
            ++nativeMenu.failures;
        }
        // Once every collected icon is revealed (Option-click on the status item), a click in
        // the drawer rebuilds the application's menu from its icon and shows it in place.
        runUntil([&] { return !controller.features().temporaryReveals.state().temporary(); });
        controller.features().drawer.panel()->hide();
        program.statusBar().item()->click(MouseButton::left, ModifierFlags{true, false, false, false});
        const bool revealed = runUntil([&] { return iconInMenuBar(program, "clouddock") && iconInMenuBar(program, "clipnest"); });
        program.statusBar().item()->click(MouseButton::left);
        if (revealed && runUntil(drawerOpen)) {
            proxyMenu.add(timeClickUntil(cells->cellButton(0), [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu && menu->isVisible() && !openNativeMenu();
            }));
        } else {
            ++proxyMenu.failures;
        }

        controller.requestQuit();
        controller.applicationWillTerminate();
        program.stopBackgroundWork();
    }

    std::printf("| step | median (ms) | 95th percentile (ms) | rounds | not reached |\n|---|---|---|---|---|\n");
    report("start → status item in the menu bar", start);
    report("隐藏 chosen → icon gone from the menu bar", hidden);
    report("显示 chosen → icon back in the menu bar", back);
    report("drawer click on a switched-off icon → its menu open in the menu bar", nativeMenu);
    report("drawer click while revealed → rebuilt menu on screen", proxyMenu);
    return start.failures + hidden.failures + back.failures + nativeMenu.failures + proxyMenu.failures == 0 ? 0 : 1;
}
