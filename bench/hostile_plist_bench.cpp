// What hostile property lists cost the decoder: a list that names one 4 KiB data object a million
// times (about 4 GiB if unfolded), a dictionary of 250,000 keys each given twice, and four million
// <true/> as XML. Each must be refused or read well within a second and a hundred megabytes. And
// dictionaries whose keys all share one std::hash value, read and written, against ordinary keys
// of the same count and length: the two must cost the same.
#include "plist/plist_codec.h"
#include "support/binary_plist_builder.h"
#include "support/colliding_keys.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>
#include <vector>

namespace {

using namespace lilanbao;

using testing::BinaryPlistBuilder;

std::vector<std::uint8_t> repeatedKeys()
{
    constexpr std::size_t distinct = 250000;
    BinaryPlistBuilder builder;
    std::string dictionary = BinaryPlistBuilder::containerMarker(0xD, 2 * distinct);
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < distinct; ++i)
            dictionary += builder.reference(2 + i);
    for (std::size_t i = 0; i < 2 * distinct; ++i)
        dictionary += builder.reference(1);
    builder.objects = {dictionary, "\x09"};
    for (std::size_t i = 0; i < distinct; ++i) {
        const std::string key = "k" + std::to_string(i);
        builder.objects.push_back(std::string(1, static_cast<char>(0x50 | key.size())) + key);
    }
    return builder.build();
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void decode(benchmark::State& state, const std::vector<std::uint8_t>& input)
{
    const double before = peakMiB();
    bool refused = false;
    for (auto _ : state) {
        auto result = decodePlist(input);
        refused = std::holds_alternative<PlistError>(result);
        benchmark::DoNotOptimize(result);
    }
    state.counters["input_MiB"] = static_cast<double>(input.size()) / (1 << 20);
    state.counters["peak_growth_MiB"] = peakMiB() - before;
    state.counters["refused"] = refused ? 1 : 0;
}

void BM_SharedDataObject(benchmark::State& state)
{
    decode(state, testing::sharedDataBomb());
}
BENCHMARK(BM_SharedDataObject)->Unit(benchmark::kMillisecond);

void BM_RepeatedKeys(benchmark::State& state)
{
    decode(state, repeatedKeys());
}
BENCHMARK(BM_RepeatedKeys)->Unit(benchmark::kMillisecond);

// Four million one-tag values as XML (28 MB): libplist would take about 400 MiB for them.
void BM_XmlOneTagValues(benchmark::State& state)
{
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>";
    for (int i = 0; i < 4000000; ++i)
        xml += "<true/>";
    xml += "</array></plist>";
    decode(state, std::vector<std::uint8_t>(xml.begin(), xml.end()));
}
BENCHMARK(BM_XmlOneTagValues)->Unit(benchmark::kMillisecond);

// Argument 0: the number of keys; argument 1: whether they share one hash.
std::vector<std::string> keysFor(const benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    return state.range(1) != 0 ? testing::collidingKeys(count) : testing::ordinaryKeys(count);
}

void BM_ReadDictionaryKeys(benchmark::State& state)
{
    const auto input = testing::dictionaryOfKeys(keysFor(state));
    decode(state, input);
}
BENCHMARK(BM_ReadDictionaryKeys)->ArgNames({"keys", "colliding"})->ArgsProduct({{20000, 80000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_WriteDictionaryKeys(benchmark::State& state)
{
    const auto value = std::get<PlistValue>(decodePlist(testing::dictionaryOfKeys(keysFor(state))));
    for (auto _ : state) {
        auto result = encodeBinaryPlist(value);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_WriteDictionaryKeys)->ArgNames({"keys", "colliding"})->ArgsProduct({{20000, 80000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
