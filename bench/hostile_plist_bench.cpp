// What hostile property lists cost the decoder: a list that names one 4 KiB data object a million
// times (about 4 GiB if unfolded), and a dictionary of 250,000 keys each given twice. Both must be
// refused or read well within a second and a hundred megabytes.
#include "plist/plist_codec.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>
#include <vector>

namespace {

using namespace lilanbao;

std::string bigEndian(std::uint64_t value, int width)
{
    std::string bytes;
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
    return bytes;
}

std::string containerMarker(std::uint8_t type, std::uint64_t count)
{
    return std::string(1, static_cast<char>((type << 4) | 0x0F)) + "\x13" + bigEndian(count, 8);
}

std::vector<std::uint8_t> build(const std::vector<std::string>& objects, int referenceSize)
{
    std::string bytes = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const std::string& object : objects) {
        offsets.push_back(bytes.size());
        bytes += object;
    }
    const std::uint64_t table = bytes.size();
    for (const std::uint64_t offset : offsets)
        bytes += bigEndian(offset, 8);
    bytes += std::string(6, '\0');
    bytes += '\x08';
    bytes += static_cast<char>(referenceSize);
    bytes += bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(table, 8);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> sharedData()
{
    std::string array = containerMarker(0xA, 1000000);
    array.append(1000000, '\x01');
    return build({array, std::string("\x4F\x11\x10\x00", 4) + std::string(4096, 'x')}, 1);
}

std::vector<std::uint8_t> repeatedKeys()
{
    constexpr std::size_t distinct = 250000;
    std::string dictionary = containerMarker(0xD, 2 * distinct);
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < distinct; ++i)
            dictionary += bigEndian(2 + i, 4);
    for (std::size_t i = 0; i < 2 * distinct; ++i)
        dictionary += bigEndian(1, 4);
    std::vector<std::string> objects = {dictionary, "\x09"};
    for (std::size_t i = 0; i < distinct; ++i) {
        const std::string key = "k" + std::to_string(i);
        objects.push_back(std::string(1, static_cast<char>(0x50 | key.size())) + key);
    }
    return build(objects, 4);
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
    decode(state, sharedData());
}
BENCHMARK(BM_SharedDataObject)->Unit(benchmark::kMillisecond);

void BM_RepeatedKeys(benchmark::State& state)
{
    decode(state, repeatedKeys());
}
BENCHMARK(BM_RepeatedKeys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
