// Cost of loading and saving a large settings document, against the JSON library alone.
#include "platform/posix/posix_file_system.h"
#include "settings/settings_document.h"
#include "settings/store.h"
#include "support/temporary_folder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

namespace {

using namespace lilanbao;

// The result holds 50 × 1,000 = 50,000 section entries, plus 200 added applications with two
// bundles each.
Settings largeSettings()
{
    static const char* positions[] = {"显示", "收纳", "隐藏"};
    Settings settings;
    settings.nativeEnabled = true;
    for (int p = 0; p < 50; ++p) {
        Profile profile;
        profile.id = "PROFILE-" + std::to_string(p);
        profile.name = "配置 " + std::to_string(p);
        for (int s = 0; s < 1000; ++s) {
            const std::string bundle = "com.vendor" + std::to_string(s) + ".application";
            // The position follows s % 3, and index 1 is 收纳, so exactly those bundles also enter
            // the collected order: s = 4 adds "com.vendor4.application|Item|0". That makes 333
            // entries per profile.
            profile.sections[bundle] = positions[s % 3];
            if (s % 3 == 1)
                profile.collectedOrder.push_back(bundle + "|Item|0");
        }
        profile.excludedBundles = std::set<std::string>{"com.excluded.a", "com.excluded.b"};
        settings.profiles.push_back(std::move(profile));
    }
    // Has to follow the loop, as front() needs at least one profile; it picks PROFILE-0.
    settings.activeID = settings.profiles.front().id;
    std::map<std::string, AddedApplication> added;
    for (int a = 0; a < 200; ++a) {
        const std::string bundle = "com.added" + std::to_string(a);
        added[bundle] = {
            "应用 " + std::to_string(a), "file:///Applications/App" + std::to_string(a) + ".app/", {bundle, bundle + ".helper"}};
    }
    // Built in a local map and moved in whole, so the map is not to be used after this.
    settings.addedApplications = std::move(added);
    settings.additions = MenuExtensions{};
    return settings;
}

void StoreLoadAndSave(benchmark::State& state)
{
    testing::TemporaryFolder home;
    PosixFileSystem files(home.path());
    {
        // This store lives only in the inner scope and is gone before timing begins, so the stores
        // in the loop depend on the file it saved.
        Store store(files);
        // If this save fails, the error set here keeps the timed loop from running at all.
        if (!store.update([](Settings& settings) { settings = largeSettings(); }))
            state.SkipWithError("the first save failed");
    }
    for (auto _ : state) {
        // Constructed anew each round so that loading is timed along with saving.
        Store store(files);
        benchmark::DoNotOptimize(store.value().profiles.size());
        if (!store.save())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(StoreLoadAndSave)->Unit(benchmark::kMillisecond);

// The same bytes through nlohmann alone, with the same file read and atomic write.
void BareJsonReadParseDumpWrite(benchmark::State& state)
{
    testing::TemporaryFolder home;
    PosixFileSystem files(home.path());
    const auto path = home.path() / "settings.json";
    // Writes the same large settings through settings_document directly, without a Store, before
    // timing starts.
    if (!files.writeAtomically(path, settings_document::write(largeSettings())))
        std::abort();  // the bench cannot run without its files
    for (auto _ : state) {
        const auto bytes = files.read(path);
        const auto document = nlohmann::json::parse(*bytes);
        // Uses the parsed document so that the parse cannot be optimized away.
        benchmark::DoNotOptimize(document.size());
        // Without an indent, dump() writes compact JSON, and each later round parses what the
        // round before wrote.
        if (!files.writeAtomically(path, document.dump()))
            std::abort();  // the bench cannot run without its files
    }
}
BENCHMARK(BareJsonReadParseDumpWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
