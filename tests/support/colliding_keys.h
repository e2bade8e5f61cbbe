#pragma once

// Dictionary keys that all share one std::hash<std::string> value, for tests, benchmarks and fuzz
// targets that feed a hash table keys chosen by an attacker.
//
// libstdc++ hashes a std::string with MurmurHash64A (_Hash_bytes) and the fixed seed 0xc70f6907.
// For a 16-byte key of 8-byte blocks a1, a2 (read little-endian) the state before finalisation is
//   h = ((h0 ^ f(a1)) * m ^ f(a2)) * m,   f(k) = mix(k * m) * m,   mix(v) = v ^ (v >> 47),
// with h0 = seed ^ (16 * m). m is odd, so multiplying by it is invertible modulo 2^64, and mix is
// its own inverse (47 >= 32: the shifted-in bits are all taken from the untouched top part).
// So f is invertible, and for any first block a1' the second block
//   a2' = f⁻¹((h0 ^ f(a1)) * m ^ f(a2) ^ (h0 ^ f(a1')) * m)
// gives the same state, hence the same hash, as (a1, a2). a1' is printable text from a counter;
// a1' is kept only when every byte of a2' lies in 0x01..0x7F (about one try in 270), so each key
// is ASCII without NUL: valid text for a property list key.

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace lilanbao::testing {

namespace colliding_keys_detail {

inline constexpr std::uint64_t m = 0xc6a4a7935bd1e995ULL;
inline constexpr std::uint64_t seed = 0xc70f6907ULL;
inline constexpr std::size_t keyLength = 16;

constexpr std::uint64_t mix(std::uint64_t v)
{
    return v ^ (v >> 47);
}

// The inverse of m modulo 2^64 (Newton's iteration doubles the correct low bits each step).
constexpr std::uint64_t inverseOfM()
{
    std::uint64_t x = m;  // correct to 3 bits for any odd m
    for (int i = 0; i < 5; ++i)
        x *= 2 - m * x;
    return x;
}
inline constexpr std::uint64_t mInverse = inverseOfM();
static_assert(m * mInverse == 1);

constexpr std::uint64_t f(std::uint64_t k)
{
    return mix(k * m) * m;
}
constexpr std::uint64_t fInverse(std::uint64_t y)
{
    return mix(y * mInverse) * mInverse;
}
static_assert(fInverse(f(0x0123456789abcdefULL)) == 0x0123456789abcdefULL);

inline std::uint64_t load(const char* bytes)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

inline void store(std::uint64_t value, char* bytes)
{
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Eight printable characters (0x30..0x6F) spelling `counter` six bits each, low bits first.
constexpr std::uint64_t printableBlock(std::uint64_t counter)
{
    std::uint64_t block = 0;
    for (int i = 0; i < 8; ++i)
        block |= (0x30 + ((counter >> (6 * i)) & 0x3F)) << (8 * i);
    return block;
}

// Whether all eight bytes lie in 0x01..0x7F. With no top bit set, (b - 1) & ~b has its top bit
// set exactly for a zero byte.
constexpr bool isKeyText(std::uint64_t block)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t tops = 0x8080808080808080ULL;
    return (block & tops) == 0 && ((block - ones) & ~block & tops) == 0;
}
static_assert(isKeyText(0x7F01414141414141ULL) && !isKeyText(0x4100414141414141ULL) && !isKeyText(0x4180414141414141ULL));

}  // namespace colliding_keys_detail

// `count` distinct keys of 16 ASCII bytes that all hash alike under libstdc++'s
// std::hash<std::string>. The same `count` always gives the same keys, and a longer list starts
// with a shorter one.
inline std::vector<std::string> collidingKeys(std::size_t count)
{
    using namespace colliding_keys_detail;
    std::vector<std::string> keys;
    keys.reserve(count);
    const std::uint64_t h0 = seed ^ (keyLength * m);
    // The state every key must reach: that of "collidingkey0000".
    const std::uint64_t target = (h0 ^ f(load("collidin"))) * m ^ f(load("gkey0000"));
    for (std::uint64_t counter = 0; keys.size() < count; ++counter) {
        const std::uint64_t first = printableBlock(counter);
        const std::uint64_t second = fInverse(target ^ (h0 ^ f(first)) * m);
        if (!isKeyText(second))
            continue;
        std::string key(keyLength, '\0');
        store(first, key.data());
        store(second, key.data() + 8);
        keys.push_back(std::move(key));
    }
    return keys;
}

// `count` distinct keys of the same length as collidingKeys() gives, hashing as any text does,
// shuffled: they stand in no sorted order, as the colliding ones do not.
inline std::vector<std::string> ordinaryKeys(std::size_t count)
{
    std::vector<std::string> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        keys.push_back("key-" + std::string(12 - number.size(), '0') + number);
    }
    // Fisher-Yates with a fixed generator (mt19937_64's output is the same everywhere).
    std::mt19937_64 random(20240611);
    for (std::size_t i = keys.size(); i > 1; --i)
        std::swap(keys[i - 1], keys[random() % i]);
    return keys;
}

}  // namespace lilanbao::testing
