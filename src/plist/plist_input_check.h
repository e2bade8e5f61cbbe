#pragma once

#include "plist/plist_error.h"
#include "plist/plist_limits.h"

#include <cstdint>
#include <optional>
#include <span>

namespace lilanbao {

// Walks a whole binary property list ("bplist00") without building anything: header, trailer,
// offset table, every reachable object's bounds and contents, references, cycles, nesting depth
// and the size of the tree it unfolds into. libplist trusts its input (deep nesting overflows its
// recursive parser, shared references unfold exponentially), so nothing reaches it unchecked.
// Gives the reason when the input must not be parsed.
std::optional<PlistError> checkBinaryPlist(std::span<const std::uint8_t> bytes, const PlistLimits& limits);

// A conservative look at XML input before libplist parses it: upper bounds of the element
// nesting (libplist frees its trees recursively), of the number of elements, self-closing ones
// included, and of the bytes libplist's tree and the decoded one take together. It may reject
// odd but valid input; it never lets through more than the limits allow.
std::optional<PlistError> checkXmlPlist(std::span<const std::uint8_t> bytes, const PlistLimits& limits);

}  // namespace lilanbao
