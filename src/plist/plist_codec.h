#pragma once

#include "plist/plist_error.h"
#include "plist/plist_limits.h"
#include "plist/plist_value.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lilanbao {

// Errors of the decoder and the encoder carry this domain.
inline constexpr std::string_view plistErrorDomain = "lilanbao.plist";

enum class PlistErrorCode : int {
    // Not a property list in a form this codec reads: binary "bplist00" or XML.
    unreadable = 1,
    // Larger than PlistLimits::maxInputBytes.
    tooLarge = 2,
    // Nested deeper than PlistLimits::maxDepth or holding more than PlistLimits::maxValues values.
    tooComplex = 3,
    // Well-formed, but holding something that would not survive a round trip unchanged: a NUL
    // character or broken UTF-8/UTF-16 in text, an integer wider than 64 bits, null or set objects.
    unsupportedContent = 4,
    // The value cannot be written (same reasons as above, duplicate dictionary keys, or the
    // writer failed).
    unwritable = 5,
};

PlistError makePlistError(PlistErrorCode code, std::string description);

// Reads a binary (format version 1.0) or XML property list. Nothing in the input can make this
// crash or allocate without bound: binary input is checked completely before it is parsed and
// XML input is checked for nesting and size. A dictionary that holds a key twice keeps the key
// at its first position with its last value.
PlistResult<PlistValue> decodePlist(std::span<const std::uint8_t> bytes, const PlistLimits& limits = {});

// Writes `value` as a binary property list, format version 1.0.
PlistResult<std::vector<std::uint8_t>> encodeBinaryPlist(const PlistValue& value, const PlistLimits& limits = {});

}  // namespace lilanbao
