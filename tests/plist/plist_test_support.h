/*
 * Puts a plist value into text that can be compared with an outside reader's output. dumpLines
 * walks a PlistValue recursively and appends to one string, while pythonDump writes encoded bytes
 * to a temporary file, runs plist_dump.py on it and returns what the script prints. Bytes can thus
 * be decoded with decodeOrFail, dumped and matched against pythonDump of the same bytes. The build
 * has to define LILANBAO_PLIST_FIXTURES, the folder of both the fixtures and that script.
 */
#pragma once

// Helpers shared by the property list and switch plan tests: fixtures, a plain line form of a
// value, Python's plistlib as an independent reader, and a builder of hand-made binary input.

#include "plist/plist_codec.h"
#include "plist/plist_value.h"
#include "support/binary_plist_builder.h"
#include "support/child_process.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lilanbao::testing {

inline std::filesystem::path plistFixturePath(const std::string& name)
{
    return std::filesystem::path(LILANBAO_PLIST_FIXTURES) / name;
}

inline std::vector<std::uint8_t> readPlistFixture(const std::string& name)
{
    const std::string bytes = readFile(plistFixturePath(name));
    return {bytes.begin(), bytes.end()};
}

// A plain char pointer is measured up to its first zero byte, so text with embedded zeros needs a
// string_view of explicit length.
inline std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

// The decoded value; a failed decode fails the calling test with the error.
inline PlistValue decodeOrFail(std::span<const std::uint8_t> bytes)
{
    auto result = decodePlist(bytes);
    if (const auto* error = std::get_if<PlistError>(&result)) {
        // ADD_FAILURE does not leave the test, so the caller carries on with a default value,
        // which is an empty dictionary.
        ADD_FAILURE() << "decode failed: " << error->domain << " " << error->code << " " << error->description;
        return {};
    }
    return std::get<PlistValue>(std::move(result));
}

inline std::vector<std::uint8_t> encodeOrFail(const PlistValue& value)
{
    auto result = encodeBinaryPlist(value);
    if (const auto* error = std::get_if<PlistError>(&result)) {
        ADD_FAILURE() << "encode failed: " << error->domain << " " << error->code << " " << error->description;
        return {};
    }
    return std::get<std::vector<std::uint8_t>>(std::move(result));
}

inline std::string hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

inline std::string hex(std::string_view text)
{
    return hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Whole microseconds since the reference date, rounded the way Python's timedelta rounds.
inline long long microseconds(double seconds)
{
    // floor keeps the fraction at or above zero even before the reference date: -1.25 splits into
    // -2 and 0.75, giving -2000000 + 750000 = -1250000. With the default rounding mode, nearbyint
    // settles ties to the even microsecond.
    const double whole = std::floor(seconds);
    return static_cast<long long>(whole) * 1000000 + static_cast<long long>(std::nearbyint((seconds - whole) * 1e6));
}

// The line form of tests/fixtures/plist/plist_dump.py.
inline void dumpLines(const PlistValue& value, std::string& out)
{
    switch (value.kind()) {
    case PlistKind::dictionary:
        // The count replaces an end marker: a dictionary with a = true dumps as "dict 1", "key
        // 61", "bool true". Entries keep their stored order, so a different key order gives a
        // different dump.
        out += "dict " + std::to_string(value.asDictionary()->size()) + "\n";
        for (const PlistEntry& entry : value.asDictionary()->entries()) {
            // Hex keeps a newline inside a key from splitting the line.
            out += "key " + hex(entry.key) + "\n";
            dumpLines(entry.value, out);
        }
        break;
    case PlistKind::array:
        out += "array " + std::to_string(value.asArray()->size()) + "\n";
        for (const PlistValue& element : *value.asArray())
            dumpLines(element, out);
        break;
    case PlistKind::string:
        out += "string " + hex(*value.asString()) + "\n";
        break;
    case PlistKind::data:
        out += "data " + hex(*value.asData()) + "\n";
        break;
    case PlistKind::boolean:
        out += std::string("bool ") + (*value.asBoolean() ? "true" : "false") + "\n";
        break;
    case PlistKind::integer: {
        const PlistInteger& integer = *value.asInteger();
        // Values above 9223372036854775807 have no signed form, so the flag picks the reading. The
        // flag itself is not printed: signed 5 and unsigned 5 both give "int 5".
        out += "int " + (integer.isUnsigned ? std::to_string(integer.bits) : std::to_string(integer.signedValue())) + "\n";
        break;
    }
    case PlistKind::real: {
        // The bit pattern goes out most significant byte first, so 1.0 becomes 3ff0000000000000.
        // This loses no precision and keeps -0.0 apart from 0.0.
        const auto bits = std::bit_cast<std::uint64_t>(*value.asReal());
        std::vector<std::uint8_t> bytes;
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
        out += "real " + hex(bytes) + "\n";
        break;
    }
    case PlistKind::date:
        out += "date " + std::to_string(microseconds(value.asDate()->secondsSinceReferenceDate)) + "\n";
        break;
    case PlistKind::uid:
        out += "uid " + std::to_string(value.asUID()->value) + "\n";
        break;
    }
}

inline std::string dumpLines(const PlistValue& value)
{
    std::string out;
    dumpLines(value, out);
    return out;
}

// What Python's plistlib reads from `bytes`, in the line form; absent when there is no python3.
// A file plistlib refuses gives its error text, which never equals a dump.
inline std::optional<std::string> pythonDump(std::span<const std::uint8_t> bytes)
{
    TemporaryFolder folder;
    const auto file = folder.path() / "value.plist";
    writeFile(file, std::string(bytes.begin(), bytes.end()));
    ChildProcess python("/usr/bin/env", {"python3", plistFixturePath("plist_dump.py").string(), file.string()}, {});
    const int status = python.wait(std::chrono::seconds(60));
    // env exits with 127 when it cannot find the command, which tells an absent python3 from a
    // script that ran and failed.
    if (status == 127)
        return std::nullopt;
    if (status != 0)
        return "plistlib failed (" + std::to_string(status) + "): " + python.standardError();
    return python.standardOutput();
}

}  // namespace lilanbao::testing
