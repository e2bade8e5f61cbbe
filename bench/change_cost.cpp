// What one system change costs the organizer: an application quits or launches, and the program
// looks at the running applications, scans the menu bar, writes the switches and checks them.
// Measured in CPU time of this process on the real controller over the virtual Mac in virtual
// time, with 20 and with 200 applications that each have a status item, half of them collected.
// Besides the whole, the program's own part: what is left when the time inside the virtual Mac
// (its answers through the ports, and the launch or quit itself) is taken off; and, apart, what
// the built program's virtual Mac does for a person a moment later: its status file.
//
//   change_cost [changes]      (default 20 per size; runs offscreen)
#include "support/settings_builder.h"
#include "support/test_platform.h"
#include "timed_ports.h"

#include "controller/app_controller.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace lilanbao;
namespace testing = lilanbao::testing;

double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

virtualmac::Scenario applications(int count)
{
    std::vector<virtualmac::ScenarioApplication> apps;
    for (int n = 0; n < count; ++n) {
        const std::string id = "app" + std::to_string(n);
        apps.push_back(testing::application(id, "com.bench." + id, {testing::statusItem(id, std::nullopt, 24)}));
    }
    return testing::scenarioWith(std::move(apps));
}

std::string settings(int count)
{
    std::map<std::string, std::string> positions;
    for (int n = 0; n < count; ++n)
        positions.emplace("com.bench.app" + std::to_string(n), n % 2 ? "收纳" : "显示");
    return testing::SettingsBuilder().profile("P", "默认配置", positions).seen({}).json();
}

struct Costs {
    double median = 0;
    double p90 = 0;
    double ownMedian = 0;  // outside the virtual Mac
    double quitMedian = 0;
    double launchMedian = 0;
    double statusMedian = 0;  // the virtual Mac's status file after the change, built and written
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Costs measure(int count, int changes)
{
    testing::TestPlatform base(applications(count));
    base.grantAccess();
    base.writeSettings(settings(count));
    virtualmac::VirtualMac& mac = base.mac.mac;
    bench::PortTally inside;
    bench::TimedAccessibility accessibility(mac.accessibility(), inside);
    bench::TimedWorkspace workspace(mac.workspace(), inside);
    bench::TimedSystemInfo systemInfo(mac.systemInfo(), inside);
    bench::TimedPreferences preferences(mac.preferences(), inside);
    bench::TimedDisplays displays(mac.displays(), inside);
    Platform platform{accessibility, workspace,         base.bundles, base.faulty,        systemInfo,
                      preferences,   mac.bookmarks(),   displays,     mac.inputEvents(),  base.statusBar,
                      base.hotKeys,  base.mac.dispatch, base.dialogs, base.eventMonitors, mac.loginItems()};
    AppController controller(platform);
    controller.setQuitHandler([](int) {});
    controller.applicationDidFinishLaunching(false);
    base.mac.dispatch.advance(5);

    std::vector<double> costs;
    std::vector<double> own;
    std::vector<double> quits;
    std::vector<double> launches;
    std::vector<double> statuses;
    for (int i = 0; i < changes; ++i) {
        // Every other change a quit, then the launch that brings it back: each is one change.
        const std::string app = "app" + std::to_string((i / 2) % count);
        const double before = cpuMilliseconds();
        const double portsBefore = inside.milliseconds;
        const double changeBegan = bench::monotonicMilliseconds();
        if (i % 2 == 0)
            base.mac.session().quit(app);
        else
            base.mac.session().launch(app);
        const double change = bench::monotonicMilliseconds() - changeBegan;
        base.mac.dispatch.advance(3);
        const double total = cpuMilliseconds() - before;
        costs.push_back(total);
        (i % 2 == 0 ? quits : launches).push_back(total);
        own.push_back(total - change - (inside.milliseconds - portsBefore));
        // What the built program's virtual Mac does for a person a moment after each change.
        const double statusBegan = cpuMilliseconds();
        mac.writeStatus();
        statuses.push_back(cpuMilliseconds() - statusBegan);
    }
    std::vector<double> sorted = costs;
    std::sort(sorted.begin(), sorted.end());
    return {median(costs), sorted[sorted.size() * 9 / 10], median(own), median(quits), median(launches), median(statuses)};
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int changes = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    std::printf("%-14s %12s %12s %20s %12s %12s %14s\n", "applications", "median ms", "p90 ms", "program's own ms", "a quit", "a launch",
                "status file");
    for (const int count : {20, 200}) {
        const Costs costs = measure(count, changes);
        std::printf("%-14d %12.2f %12.2f %20.2f %12.2f %12.2f %14.2f\n", count, costs.median, costs.p90, costs.ownMedian, costs.quitMedian,
                    costs.launchMedian, costs.statusMedian);
    }
    return 0;
}
