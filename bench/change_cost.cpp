// What one system change costs the organizer: an application quits or launches, and the program
// looks at the running applications, scans the menu bar, writes the switches and checks them.
// Measured in CPU time of this process on the real controller over the virtual Mac in virtual
// time, with 20 and with 200 applications that each have a status item, half of them collected.
//
//   change_cost [changes]      (default 20 per size; runs offscreen)
#include "support/controller_bed.h"
#include "support/settings_builder.h"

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
};

Costs measure(int count, int changes)
{
    const std::string json = settings(count);
    testing::ControllerBed bed(applications(count), json.c_str());
    bed.launch();
    bed.dispatch().advance(5);
    std::vector<double> costs;
    for (int i = 0; i < changes; ++i) {
        // Every other change a quit, then the launch that brings it back: each is one change.
        const std::string app = "app" + std::to_string((i / 2) % count);
        const double before = cpuMilliseconds();
        if (i % 2 == 0)
            bed.session().quit(app);
        else
            bed.session().launch(app);
        bed.dispatch().advance(3);
        costs.push_back(cpuMilliseconds() - before);
    }
    std::sort(costs.begin(), costs.end());
    return {costs[costs.size() / 2], costs[costs.size() * 9 / 10]};
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int changes = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    std::printf("%-14s %12s %12s\n", "applications", "median ms", "p90 ms");
    for (const int count : {20, 200}) {
        const Costs costs = measure(count, changes);
        std::printf("%-14d %12.2f %12.2f\n", count, costs.median, costs.p90);
    }
    return 0;
}
