#pragma once

// Hand-made binary property lists, for tests, benchmarks and fuzz targets that need input no
// writer would make: shared objects, repeated keys, broken tables.

#include <cstdint>
#include <string>
#include <vector>

namespace lilanbao::testing {

// Hand-made binary property lists: objects in order, then the offset table and the trailer.
struct BinaryPlistBuilder {
    std::vector<std::string> objects;
    std::uint8_t offsetSize = 8;
    std::uint8_t referenceSize = 4;
    std::uint64_t topObject = 0;

    static std::string bigEndian(std::uint64_t value, int width)
    {
        std::string bytes;
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xFF);
        return bytes;
    }
    std::string reference(std::uint64_t object) const { return bigEndian(object, referenceSize); }
    // A marker with its count, extended when 15 or more: array (0xA), dictionary (0xD), and
    // likewise data (0x4) and ASCII text (0x5) with their lengths.
    static std::string containerMarker(std::uint8_t type, std::uint64_t count)
    {
        if (count < 15)
            return std::string(1, static_cast<char>(static_cast<std::uint64_t>(type << 4) | count));
        return std::string(1, static_cast<char>((type << 4) | 0x0F)) + "\x13" + bigEndian(count, 8);
    }

    std::vector<std::uint8_t> build() const
    {
        std::string bytes = "bplist00";
        std::vector<std::uint64_t> offsets;
        for (const std::string& object : objects) {
            offsets.push_back(bytes.size());
            bytes += object;
        }
        const std::uint64_t offsetTable = bytes.size();
        for (const std::uint64_t offset : offsets)
            bytes += bigEndian(offset, offsetSize);
        bytes += std::string(6, '\0');
        bytes += static_cast<char>(offsetSize);
        bytes += static_cast<char>(referenceSize);
        bytes += bigEndian(objects.size(), 8) + bigEndian(topObject, 8) + bigEndian(offsetTable, 8);
        return {bytes.begin(), bytes.end()};
    }
};

// A dictionary of `keys` (ASCII text) in their order, every value the one `true` object.
inline std::vector<std::uint8_t> dictionaryOfKeys(const std::vector<std::string>& keys)
{
    BinaryPlistBuilder builder;
    std::string dictionary = BinaryPlistBuilder::containerMarker(0xD, keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        dictionary += builder.reference(2 + i);
    for (std::size_t i = 0; i < keys.size(); ++i)
        dictionary += builder.reference(1);
    builder.objects = {dictionary, "\x09"};
    for (const std::string& key : keys)
        builder.objects.push_back(BinaryPlistBuilder::containerMarker(0x5, key.size()) + key);
    return builder.build();
}

// A list of about 1 MB naming one 4 KiB data object a million times: 4 GiB once every reference
// is unfolded into a copy.
inline std::vector<std::uint8_t> sharedDataBomb()
{
    constexpr std::size_t references = 1000000;
    BinaryPlistBuilder builder;
    builder.referenceSize = 1;
    std::string array = BinaryPlistBuilder::containerMarker(0xA, references);
    array.append(references, '\x01');
    builder.objects = {array, std::string("\x4F\x11\x10\x00", 4) + std::string(4096, 'x')};
    return builder.build();
}

}  // namespace lilanbao::testing
