// One full recompute of the drawer order, the item list and the concealed set.
#include "layout/added_applications.h"
#include "layout/concealment.h"
#include "layout/ordering.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace lilanbao;

// Everything one recompute reads, built once before timing and then left unchanged.
struct Fixture {
    Settings settings;
    std::vector<BarItemPtr> items;
};

// `itemCount` items over itemCount/2 applications; a profile with 2,000 sections and 2,000
// order entries (part of them for applications not present).
Fixture makeFixture(int itemCount)
{
    static const char* positions[] = {"显示", "收纳", "隐藏"};
    // The fixed seed repeats the same draws on each call, so the settings are identical for every
    // item count and only the items vary.
    std::mt19937 random(42);
    Fixture fixture;
    Profile profile;
    profile.id = "P";
    profile.name = "默认配置";
    for (int s = 0; s < 2000; ++s)
        profile.sections["com.vendor" + std::to_string(s)] = positions[random() % 3];
    // Vendors are drawn from 0 to 2499, but sections stop at 1999 and 300 items reach only vendor
    // 149, so many entries name absent applications. An entry can also occur twice.
    for (int o = 0; o < 2000; ++o)
        profile.collectedOrder.push_back("com.vendor" + std::to_string(random() % 2500) + "|Item" + std::to_string(o % 2) + "|0");
    fixture.settings.profiles.push_back(profile);
    fixture.settings.activeID = "P";

    // Two neighbouring items share an application: items 6 and 7 are Item0 and Item1 of
    // com.vendor3. Even 3,000 items need only vendors 0 to 1499, so each has a section.
    for (int i = 0; i < itemCount; ++i) {
        auto item = std::make_shared<BarItem>();
        const std::string bundle = "com.vendor" + std::to_string(i / 2);
        item->bundleID = bundle;
        item->key = BarItem::scannedKey(bundle, "Item" + std::to_string(i % 2), 0);
        item->title = item->owner = bundle;
        fixture.items.push_back(std::move(item));
    }
    return fixture;
}

void FullRecompute(benchmark::State& state)
{
    const Fixture fixture = makeFixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Comes first because layoutItems takes the collected items as input.
        const auto collected = collectedItems(fixture.settings, fixture.items, {});
        const auto rows = layoutItems(fixture.settings, fixture.items, std::nullopt, collected, {});
        const auto concealed = concealedBundles(fixture.settings, fixture.items, false, std::nullopt);
        // Using both sizes keeps the compiler from dropping the work as unused.
        benchmark::DoNotOptimize(rows.size() + concealed.size());
    }
    // Gives the fit its N, the item count, from which the three runs are matched against N log N.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(FullRecompute)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
