// Seven days of uptime in virtual time on the real controller over the virtual Mac (the same day
// the suite runs once), with the figures that show whether the program grows or slows with age:
// heap in use and resident size, live registrations and scheduled work at the start and after each
// day, and the CPU time one refresh cycle costs on the first and on the last day.
//
//   simulated_week [days]      (default 7; runs offscreen, in a few seconds a day)
#include "support/simulated_uptime.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <unistd.h>

namespace {

using lilanbao::testing::DayTally;
using lilanbao::testing::SimulatedUptime;

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Bytes the allocator has handed out and not had back, from its arenas and its mapped blocks.
double heapInUseMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct CycleCost {
    double median = 0;  // CPU milliseconds
    double p95 = 0;
};

// One refresh cycle: a scan of the virtual menu bar, applying positions, and the checks that
// follow, run to completion in virtual time.
CycleCost refreshCycles(SimulatedUptime& uptime, int count)
{
    std::vector<double> costs;
    for (int i = 0; i < count; ++i) {
        const double before = cpuSeconds();
        uptime.controller->refresh();
        uptime.dispatch().advance(3);
        costs.push_back((cpuSeconds() - before) * 1000);
    }
    std::sort(costs.begin(), costs.end());
    return {costs[costs.size() / 2], costs[costs.size() * 95 / 100]};
}

void row(const char* label, SimulatedUptime& uptime, std::int64_t scans, const DayTally* tally)
{
    std::printf("| %s | %.2f | %.1f | %zu | %zu | %lld |", label, heapInUseMiB(), residentMiB(), uptime.session().registrationCount(),
                uptime.dispatch().pendingMain(), static_cast<long long>(scans));
    if (tally)
        std::printf(" %d / %d / %d / %zu |\n", tally->positionChanges, tally->menusOpened, tally->reveals, tally->switchedOff.size());
    else
        std::printf(" — |\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    const int days = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    constexpr int cyclesMeasured = 200;

    SimulatedUptime uptime;
    uptime.dispatch().advance(120);
    std::printf("| after | heap in use (MiB) | resident (MiB) | registrations | scheduled work | scans | position changes / menus opened / "
                "reveals / applications switched off |\n|---|---|---|---|---|---|---|\n");
    row("launch", uptime, uptime.controller->features().menuBarScans.generation(), nullptr);

    std::vector<std::pair<int, CycleCost>> cycleCosts;
    const double start = cpuSeconds();
    for (int day = 0; day < days; ++day) {
        DayTally tally;
        const auto scansBefore = uptime.controller->features().menuBarScans.generation();
        uptime.liveOneDay(day, tally);
        uptime.settle();
        const std::string label = "day " + std::to_string(day + 1);
        row(label.c_str(), uptime, uptime.controller->features().menuBarScans.generation() - scansBefore, &tally);
        if (day == 0 || day == days - 1)
            cycleCosts.emplace_back(day + 1, refreshCycles(uptime, cyclesMeasured));
    }
    std::printf("\n| day | CPU per refresh cycle, median (ms) | 95th percentile (ms) |\n|---|---|---|\n");
    for (const auto& [day, cost] : cycleCosts)
        std::printf("| %d | %.3f | %.3f |\n", day, cost.median, cost.p95);
    std::printf("\n%d simulated days in %.1f s of CPU\n", days, cpuSeconds() - start);

    const bool quit = uptime.controller->applicationShouldTerminate();
    int stillOff = 0;
    for (const std::string& app : SimulatedUptime::apps)
        stillOff += uptime.session().switchedOff(app) ? 1 : 0;
    std::printf("quit %s; %d switches still off afterwards\n", quit ? "accepted" : "refused", stillOff);
    return quit && stillOff == 0 ? 0 : 1;
}
