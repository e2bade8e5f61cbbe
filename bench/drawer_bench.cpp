// Refilling the drawer with 48 collected items: nothing changed (signature only) against one
// changed item (a full redraw).
#include "drawer/collection_drawer.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace lilanbao;

// Item i gets the bundle com.vendor<i>, so the keys differ by bundle alone; both benchmarks rely
// on item 3 being com.vendor3, which their organization pairs with the id G.
std::vector<BarItemPtr> items(int count)
{
    std::vector<BarItemPtr> list;
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<BarItem>();
        item->bundleID = "com.vendor" + std::to_string(i);
        item->key = BarItem::scannedKey(item->bundleID, "Item", 0);
        item->owner = item->title = "App " + std::to_string(i);
        list.push_back(item);
    }
    return list;
}

void DrawerUpdateUnchanged(benchmark::State& state)
{
    CollectionDrawer drawer;
    const auto list = items(48);
    const CollectionOrganization organization{{{"G", "工作"}}, {{"com.vendor3", "G"}}};
    // Fills the drawer before timing starts, so that each timed call repeats the arguments the
    // drawer has already seen.
    drawer.update(list, organization, {}, 0, 420);
    for (auto _ : state)
        drawer.update(list, organization, {}, 0, 420);
}
BENCHMARK(DrawerUpdateUnchanged);

void DrawerUpdateOneChanged(benchmark::State& state)
{
    CollectionDrawer drawer;
    auto list = items(48);
    const CollectionOrganization organization{{{"G", "工作"}}, {{"com.vendor3", "G"}}};
    // A copy, since editing list[10] in place would change the original too and leave nothing to
    // alternate with.
    auto renamed = std::make_shared<BarItem>(*list[10]);
    renamed->owner = "Renamed";
    const BarItemPtr original = list[10];
    bool flip = false;
    for (auto _ : state) {
        // The first round puts in the renamed item, the second the original, and so on; without
        // the swap, later rounds would measure an unchanged list.
        list[10] = flip ? original : renamed;
        flip = !flip;
        drawer.update(list, organization, {}, 0, 420);
    }
}
BENCHMARK(DrawerUpdateOneChanged);

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Constructed before the benchmarks run because Qt needs its application object first, which
    // is why main is written out here. The platform is set earlier still, as this constructor
    // reads it.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
