#pragma once

#include <string>
#include <string_view>

namespace lilanbao::text {

// Canonical composition (NFC). Invalid UTF-8 sequences become U+FFFD.
std::string canonicalComposition(std::string_view utf8);

// Orders texts by their Unicode scalar values after canonical composition; for ASCII this is
// plain byte order. Negative, zero or positive like strcmp.
int compareScalars(std::string_view a, std::string_view b);

// A sort key for compareScalars: comparing two keys bytewise gives the same order.
std::string scalarOrderKey(std::string_view utf8);

// The Finder-like order for names shown to the user: numbers by value ("2" before "10"),
// case-insensitive, by the rules of the Chinese locale for Han characters.
int localizedStandardCompare(std::string_view a, std::string_view b);

// Case-insensitive, canonically equivalent substring test used by search. An empty needle is
// contained in everything.
bool localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle);

}  // namespace lilanbao::text
