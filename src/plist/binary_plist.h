#pragma once

#include "plist/plist_error.h"
#include "plist/plist_limits.h"
#include "plist/plist_value.h"

#include <cstdint>
#include <span>
#include <vector>

namespace lilanbao::binary_plist {

// Reads a binary property list (format version 1.0) that checkBinaryPlist() has accepted. It
// relies on that check for every bound (offsets, references, cycles, depth, unfolded size) and
// for the text, integer and marker rules, so it only converts. Linear in the unfolded tree.
PlistResult<PlistValue> read(std::span<const std::uint8_t> checked);

// Writes `value` as a binary property list, format version 1.0: every value is its own object
// (nothing is shared), text is ASCII when it can be and UTF-16 otherwise, integers take the
// smallest width that reads back in the same form. Linear in the size of the tree.
PlistResult<std::vector<std::uint8_t>> write(const PlistValue& value, const PlistLimits& limits);

}  // namespace lilanbao::binary_plist
