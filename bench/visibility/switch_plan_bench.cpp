// The switch plan over a large tracked-application list against the bare codec on the same
// bytes: what the plan itself adds to reading and writing the list. Goal: at most 1.5 times the
// codec alone.

#include "plist/plist_codec.h"
#include "visibility/menu_bar_switch_plan.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

using namespace lilanbao;

constexpr int pairCount = 1000;

std::string appName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "com.bench.app%04d", index);
    return name;
}

// A list as the system keeps it: both location forms, a few helpers, executables of some
// applications, and settings keys the plan does not read.
std::vector<std::uint8_t> trackedApplications(int pairs = pairCount)
{
    PlistArray list;
    for (int i = 0; i < pairs; ++i) {
        const std::string name = appName(i);
        PlistValue identity = MenuBarSwitchPlan::bundleLocation(name);
        if (i % 2 == 1)
            identity = PlistValue::dictionary({{"location", std::move(identity)}});
        PlistArray locations{MenuBarSwitchPlan::bundleLocation(name)};
        if (i % 7 == 0)
            locations.push_back(MenuBarSwitchPlan::bundleLocation(name + ".helper"));
        if (i % 5 == 0)
            locations.push_back(MenuBarSwitchPlan::executableLocation("file:///Applications/" + name + ".app/Contents/MacOS/x"));
        list.push_back(std::move(identity));
        list.push_back(PlistValue::dictionary({
            {"isAllowed", PlistValue::boolean(i % 3 != 0)},
            {"menuItemLocations", PlistValue::array(std::move(locations))},
            {"lastSeen", PlistValue::date(7.8e8 + i)},
        }));
    }
    return std::get<std::vector<std::uint8_t>>(encodeBinaryPlist(PlistValue::array(std::move(list))));
}

bool manageable(std::string_view bundleID)
{
    return !bundleID.empty() && !bundleID.starts_with("com.apple.") && !bundleID.starts_with("pid:")
        && bundleID.find('|') == std::string_view::npos;
}

void BM_CodecAlone(benchmark::State& state)
{
    const auto blob = trackedApplications();
    for (auto _ : state) {
        auto decoded = decodePlist(blob);
        auto encoded = encodeBinaryPlist(std::get<PlistValue>(decoded));
        benchmark::DoNotOptimize(encoded);
    }
    state.counters["bytes"] = static_cast<double>(blob.size());
}
BENCHMARK(BM_CodecAlone)->Unit(benchmark::kMillisecond);

// Reading and writing alone, by list size: both should grow linearly.
void BM_Decode(benchmark::State& state)
{
    const auto blob = trackedApplications(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(decodePlist(blob));
}
BENCHMARK(BM_Decode)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state)
{
    const auto value = std::get<PlistValue>(decodePlist(trackedApplications(static_cast<int>(state.range(0)))));
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeBinaryPlist(value));
}
BENCHMARK(BM_Encode)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SwitchPlan(benchmark::State& state)
{
    const auto blob = trackedApplications();
    std::set<std::string> requested;
    std::set<std::string> owned;
    std::map<std::string, std::string> live;
    for (int i = 0; i < pairCount; i += 10) {
        requested.insert(appName(i));
        live[appName(i)] = "file:///Applications/" + appName(i) + ".app/Contents/MacOS/x";
    }
    for (int i = 5; i < pairCount; i += 20)
        owned.insert(appName(i));
    for (auto _ : state) {
        auto plan = MenuBarSwitchPlan::make(blob, requested, owned, live, manageable);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_SwitchPlan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
