#pragma once

// Repeated dictionary keys, found by sorting the keys, never by hashing them: keys come from
// outside, and a hash table over them can be flooded with keys that share one hash (libstdc++'s
// string hash has a fixed seed and is invertible), which turns every insertion into a search of
// all the keys before it. Sorting costs O(n log n) comparisons whatever the keys are.
//
// `keyAt(i)` gives the key at position i of a dictionary of `count` entries, as a std::string or
// std::string_view that outlives the call.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace lilanbao::repeated_keys {

struct Keyed {
    std::string_view key;
    std::size_t position;
};

// The keys with their positions, ordered by key and, for one key, by position.
template <typename KeyAt> std::vector<Keyed> sortedByKey(std::size_t count, const KeyAt& keyAt)
{
    std::vector<Keyed> keyed;
    keyed.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        keyed.push_back({keyAt(i), i});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& left, const Keyed& right) {
        const int order = left.key.compare(right.key);
        return order < 0 || (order == 0 && left.position < right.position);
    });
    return keyed;
}

inline constexpr std::size_t later = static_cast<std::size_t>(-1);

// A key given more than once keeps its first position and takes its last value (what libplist's
// XML reader does). For each position: where its key appears first, the position of the key's
// last value; at any later position of the key, `later`: that entry only gives a value, which
// the last one overrides.
template <typename KeyAt> std::vector<std::size_t> valueSources(std::size_t count, const KeyAt& keyAt)
{
    const std::vector<Keyed> sorted = sortedByKey(count, keyAt);
    std::vector<std::size_t> sources(count, later);
    for (std::size_t run = 0; run < count;) {
        std::size_t last = run;
        while (last + 1 < count && sorted[last + 1].key == sorted[run].key)
            ++last;
        sources[sorted[run].position] = sorted[last].position;
        run = last + 1;
    }
    return sources;
}

// The first position whose key stands at an earlier position too, if any.
template <typename KeyAt> std::optional<std::size_t> firstRepeat(std::size_t count, const KeyAt& keyAt)
{
    const std::vector<Keyed> sorted = sortedByKey(count, keyAt);
    std::optional<std::size_t> first;
    for (std::size_t i = 1; i < count; ++i) {
        // Within a run of one key the positions ascend, so sorted[i] repeats sorted[i - 1].
        if (sorted[i].key == sorted[i - 1].key && (!first || sorted[i].position < *first))
            first = sorted[i].position;
    }
    return first;
}

}  // namespace lilanbao::repeated_keys
