// A full scan of a virtual Mac with many applications, and the accessibility reads it costs.
#include "menubar/scanner.h"
#include "platform/virtualmac/virtual_mac.h"
#include "platform/virtualtime/virtual_time_dispatch.h"
#include "support/temporary_folder.h"

#include <benchmark/benchmark.h>

namespace {

using namespace lilanbao;

// Application ids and bundles are numbered and therefore unique, while the item identifiers start
// again at item0 in each application.
virtualmac::Scenario manyApplications(int applications, int itemsPerApplication)
{
    virtualmac::Scenario scenario;
    scenario.menuBarLeftLimit = 0;
    // Wide enough for the largest run: 120 applications with 2 items of width 24 add up to 5,760,
    // under the 6,000 of this display. Raising the counts or the item width means widening it too.
    scenario.displays = {virtualmac::ScenarioDisplay{1, true, {0, 0, 6000, 1200}, true, true}};
    for (int a = 0; a < applications; ++a) {
        virtualmac::ScenarioApplication app;
        app.id = "app" + std::to_string(a);
        app.bundleIdentifier = "com.bench.app" + std::to_string(a);
        app.name = "App " + std::to_string(a);
        app.executableName = app.id;
        app.bundlePath = "Applications/" + app.id + ".app";
        for (int i = 0; i < itemsPerApplication; ++i) {
            virtualmac::ScenarioStatusItem item;
            item.identifier = "item" + std::to_string(i);
            item.label = "Item " + std::to_string(i);
            item.width = 24;
            app.items.push_back(item);
        }
        scenario.applications.push_back(app);
    }
    return scenario;
}

void FullScan(benchmark::State& state)
{
    const int applications = static_cast<int>(state.range(0));
    testing::TemporaryFolder home;
    VirtualTimeDispatch dispatch;
    // Declared after the home folder and the dispatch it is given, so it is destroyed before them.
    virtualmac::VirtualMac mac(home.path(), manyApplications(applications, 2), dispatch);
    const Scanner::Services services{mac.accessibility(), mac.workspace(), mac.systemInfo()};

    // The counter is a running total, so its value before the loop is subtracted afterwards; reads
    // made earlier then do not count.
    const long readsBefore = mac.accessibility().attributeReads();
    std::size_t items = 0;
    for (auto _ : state) {
        const auto scanned = Scanner::scan(services);
        // Overwritten by each scan, so the counters below use the size of the last one.
        items = scanned.size();
        benchmark::DoNotOptimize(scanned.data());
    }
    const double reads = static_cast<double>(mac.accessibility().attributeReads() - readsBefore);
    state.counters["items"] = static_cast<double>(items);
    // The reads cover all iterations, so they are brought down to one scan before being divided by
    // items.
    const double perScan = reads / static_cast<double>(state.iterations());
    // With 15 applications and all 30 items found, this divides by 30 and the next counter by 30 +
    // 15 = 45.
    state.counters["reads_per_item"] = perScan / static_cast<double>(items);
    // Every application's extras menu bar is visited too.
    state.counters["reads_per_visited"] = perScan / static_cast<double>(items + static_cast<std::size_t>(applications));
    // N is the number of items found, not the number of applications passed as the argument.
    state.SetComplexityN(static_cast<long>(items));
}
BENCHMARK(FullScan)->Arg(15)->Arg(30)->Arg(60)->Arg(120)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
