// Binary property lists far larger than the fuzzer's inputs. Random bytes rarely make a list of
// a million references or a dictionary of a quarter of a million repeated keys, and such a
// document is megabytes long; here each input is a short recipe that a generator expands into
// one. The decoder must refuse or read every result within the fuzzer's memory and time limits
// (-rss_limit_mb, -timeout): sharing must not unfold without bound, repeated keys must not cost a
// search each, keys that all share one string hash must not turn a hash table into a list.
//
// Recipe: byte 0 gives a pool of distinct keys: its low seven bits the size (2^(b % 19)), its top
// bit whether the keys all share one std::hash value (then at most 2^16 of them); then four bytes
// per object, up to 24 objects: kind, log2 of its count, first reference, stride. Containers
// refer only to later objects, so every recipe makes a document without cycles.

#include "plist/plist_codec.h"
#include "support/binary_plist_builder.h"
#include "support/colliding_keys.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace lilanbao;

using testing::BinaryPlistBuilder;

std::string marker(std::uint8_t type, std::uint64_t count)
{
    return BinaryPlistBuilder::containerMarker(type, count);
}

std::string keyText(std::size_t index)
{
    const std::string text = "k" + std::to_string(index);
    return marker(0x5, text.size()) + text;
}

// The first `count` keys sharing one hash. Finding them takes about 270 tries a key, so they are
// found once and kept for later inputs.
const std::vector<std::string>& collidingKeys(std::size_t count)
{
    static std::vector<std::string> keys;
    if (keys.size() < count)
        keys = testing::collidingKeys(count);
    return keys;
}

std::vector<std::uint8_t> expand(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return {};
    const bool colliding = (data[0] & 0x80) != 0;
    const std::size_t keys = std::size_t{1} << std::min((data[0] & 0x7F) % 19, colliding ? 16 : 18);
    const std::size_t described = std::min<std::size_t>((size - 1) / 4, 24);
    std::vector<std::string> bodies;
    for (std::size_t self = 0; self < described; ++self) {
        const std::uint8_t* step = data + 1 + 4 * self;
        const std::size_t count = std::size_t{1} << (step[1] % 21);
        const std::size_t first = step[2];
        const std::size_t stride = step[3] | 1u;
        const std::size_t later = described - self - 1;  // objects a container may refer to
        switch (step[0] % 4) {
        case 0: {  // an array of later objects
            const std::size_t n = later == 0 ? 0 : count;
            std::string body = marker(0xA, n);
            for (std::size_t i = 0; i < n; ++i)
                body += BinaryPlistBuilder::bigEndian(self + 1 + (first + i * stride) % later, 4);
            bodies.push_back(std::move(body));
            break;
        }
        case 1: {  // a dictionary: keys from the pool, values later objects
            const std::size_t n = later == 0 ? 0 : count;
            std::string body = marker(0xD, n);
            for (std::size_t i = 0; i < n; ++i)
                body += BinaryPlistBuilder::bigEndian(described + (first + i * stride) % keys, 4);
            for (std::size_t i = 0; i < n; ++i)
                body += BinaryPlistBuilder::bigEndian(self + 1 + (first + i) % later, 4);
            bodies.push_back(std::move(body));
            break;
        }
        case 2:  // data of up to 64 KiB
            bodies.push_back(marker(0x4, std::min<std::size_t>(count, 65536)) + std::string(std::min<std::size_t>(count, 65536), 'x'));
            break;
        default:
            bodies.push_back("\x09");
            break;
        }
    }
    if (colliding) {
        const std::vector<std::string>& pool = collidingKeys(keys);
        for (std::size_t i = 0; i < keys; ++i)
            bodies.push_back(marker(0x5, pool[i].size()) + pool[i]);
    } else {
        for (std::size_t i = 0; i < keys; ++i)
            bodies.push_back(keyText(i));
    }

    BinaryPlistBuilder builder;
    builder.objects = std::move(bodies);
    return builder.build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> document = expand(data, size);
    if (!document.empty()) [[maybe_unused]]
        const auto decoded = decodePlist(document);
    return 0;
}
