// One apply of the native visibility controller (read, plan, journal, write, confirm) against
// the bare switch plan over the same tracked-application list.
#include "platform/posix/posix_file_system.h"
#include "platform/virtualmac/virtual_mac.h"
#include "platform/virtualtime/virtual_time_dispatch.h"
#include "plist/plist_codec.h"
#include "support/scripted_dialogs.h"
#include "support/temporary_folder.h"
#include "visibility/menu_bar_switch_plan.h"
#include "visibility/native_visibility.h"
#include "visibility/recovery_journal.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <fstream>

namespace {

using namespace lilanbao;

// Two running applications with items, and `seen` more pairs of applications seen before.
struct Bed {
    explicit Bed(int seen)
        : mac(home.path(), scenario(), dispatch)
        , files(home.path())
    {
        const auto file = mac.session().controlCenterPreferenceFile();
        std::ifstream stream(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        auto root = std::get<PlistValue>(decodePlist(bytes));
        auto list = std::get<PlistValue>(decodePlist(*root.asDictionary()->find("trackedApplications")->asData()));
        for (int i = 0; i < seen; ++i) {
            const std::string bundle = "com.seen.before" + std::to_string(i);
            list.asArray()->push_back(MenuBarSwitchPlan::bundleLocation(bundle));
            list.asArray()->push_back(
                PlistValue::dictionary({{"isAllowed", PlistValue::boolean(true)},
                                        {"menuItemLocations", PlistValue::array({MenuBarSwitchPlan::bundleLocation(bundle)})}}));
        }
        trackedList = std::get<std::vector<std::uint8_t>>(encodeBinaryPlist(list));
        root.asDictionary()->set("trackedApplications", PlistValue::data(trackedList));
        const auto encoded = std::get<std::vector<std::uint8_t>>(encodeBinaryPlist(root));
        if (!files.writeAtomically(file, std::string(encoded.begin(), encoded.end())))
            std::abort();  // the bench cannot run without its files
        mac.session().reloadSwitches();

        visibility = std::make_unique<NativeVisibility>(NativeVisibility::Services{
            files, mac.preferences(), mac.bookmarks(), dialogs, mac.workspace(), mac.systemInfo(), mac.accessibility(), dispatch});
        const auto bookmark = mac.bookmarks().create(file);
        if (!files.createFolders(visibility->folder()))
            std::abort();  // the bench cannot run without its files
        if (!files.writeAtomically(visibility->bookmarkFile(), std::string(bookmark->begin(), bookmark->end())))
            std::abort();  // the bench cannot run without its files
    }

    static virtualmac::Scenario scenario()
    {
        virtualmac::Scenario s;
        for (const char* id : {"a", "b"}) {
            virtualmac::ScenarioApplication app;
            app.id = id;
            app.bundleIdentifier = std::string("com.bench.") + id;
            app.name = id;
            app.executableName = id;
            app.bundlePath = std::string("Applications/") + id + ".app";
            virtualmac::ScenarioStatusItem item;
            item.identifier = id;
            app.items = {item};
            s.applications.push_back(app);
        }
        return s;
    }

    testing::TemporaryFolder home;
    VirtualTimeDispatch dispatch;
    virtualmac::VirtualMac mac;
    PosixFileSystem files;
    testing::ScriptedDialogs dialogs;
    std::unique_ptr<NativeVisibility> visibility;
    std::vector<std::uint8_t> trackedList;
};

void SetHiddenBundlesApply(benchmark::State& state)
{
    Bed bed(static_cast<int>(state.range(0)));
    bool flip = false;
    for (auto _ : state) {
        // Alternating requests force a real write and confirmation every time.
        bed.visibility->setHiddenBundles({flip ? "com.bench.a" : "com.bench.b"}, nullptr);
        flip = !flip;
        state.PauseTiming();
        bed.dispatch.advance(1);  // the delayed on-screen check is not part of the apply
        state.ResumeTiming();
    }
}
// 500 pairs is a well-used Mac; 10,000 the far end the program must stay quick at.
BENCHMARK(SetHiddenBundlesApply)->Arg(498)->Arg(9998)->Unit(benchmark::kMillisecond);

void BarePlan(benchmark::State& state)
{
    Bed bed(static_cast<int>(state.range(0)));
    const auto canManage = [](std::string_view bundle) { return !bundle.starts_with("com.apple."); };
    for (auto _ : state) {
        auto plan = MenuBarSwitchPlan::make(bed.trackedList, {"com.bench.a"}, {}, {}, canManage);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BarePlan)->Arg(498)->Arg(9998)->Unit(benchmark::kMillisecond);

// The journal is read at every apply; a damaged or hostile one may be large.
void JournalDecode(benchmark::State& state)
{
    std::set<std::string> bundles;
    for (int i = 0; i < state.range(0); ++i)
        bundles.insert("com.journal.entry" + std::to_string(i));
    const std::string text = recovery_journal::encode(bundles);
    for (auto _ : state)
        benchmark::DoNotOptimize(recovery_journal::decode(text));
}
BENCHMARK(JournalDecode)->Arg(100)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
