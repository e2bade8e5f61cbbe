/*
 * Converts bytes to Base64 text and back. Encoding takes three bytes at a time and looks up four
 * 6-bit values in the alphabet. Decoding sends each character through a reverse table built from
 * that same alphabet at compile time, and collects the bits until a whole byte is there. A text is
 * accepted or refused as a whole.
 */
#include "updates/base64.h"

#include <array>
#include <cstdint>

namespace lilanbao::updates {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> decodingTable()
{
    // -1 marks a character outside the alphabet. "=" is one of them, so padding anywhere but at
    // the very end is refused.
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto sextets = decodingTable();

std::uint32_t byteAt(std::string_view bytes, std::size_t i)
{
    // Without the cast, a byte from 0x80 up could be sign-extended and set bits belonging to its
    // neighbours in the group.
    return static_cast<unsigned char>(bytes[i]);
}

// The text may be a secret key: no copy of its bits stays on the stack or in a freed buffer.
void wipe(std::string& bytes)
{
    volatile char* data = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        data[i] = 0;
    bytes.clear();
}

}  // namespace

std::string encodeBase64(std::string_view bytes)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = byteAt(bytes, i) << 16 | byteAt(bytes, i + 1) << 8 | byteAt(bytes, i + 2);
        for (int shift = 18; shift >= 0; shift -= 6)
            text += alphabet[(group >> shift) & 0x3f];
    }
    // One byte left gives two characters and "==", two bytes give three and "=": "M" becomes
    // "TQ==".
    if (const std::size_t left = bytes.size() - i; left > 0) {
        std::uint32_t group = byteAt(bytes, i) << 16;
        if (left == 2)
            group |= byteAt(bytes, i + 1) << 8;
        text += alphabet[(group >> 18) & 0x3f];
        text += alphabet[(group >> 12) & 0x3f];
        text += left == 2 ? alphabet[(group >> 6) & 0x3f] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::string> decodeBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t accumulated = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const std::int8_t value = sextets[static_cast<unsigned char>(text[i])];
        if (value < 0) {
            wipe(bytes);
            accumulated = 0;
            return std::nullopt;
        }
        // At most 12 bits are pending here, so the mask drops only bits already written out.
        accumulated = (accumulated << 6 | static_cast<std::uint32_t>(value)) & 0xffffff;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((accumulated >> bits) & 0xff);
        }
    }
    // Whatever is left over must be padding bits of zero.
    const bool canonical = (accumulated & ((1U << bits) - 1)) == 0;
    accumulated = 0;
    if (!canonical) {
        wipe(bytes);
        return std::nullopt;
    }
    return bytes;
}

}  // namespace lilanbao::updates
