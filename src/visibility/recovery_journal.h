#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace lilanbao::recovery_journal {

// A real journal names a few hundred applications at most; this bound only stops a damaged or
// hostile file from costing gigabytes.
inline constexpr std::size_t maximumBytes = 64 * 1024 * 1024;

// The journal is a compact JSON array of the bundle identifiers whose switches this program
// turned off and has not yet confirmed as back on. Absent when the text is not such an array.
std::optional<std::set<std::string>> decode(std::string_view json);
std::string encode(const std::set<std::string>& bundles);

// What can still be read as an identifier in a journal that does not decode: every string of a
// JSON document of another shape; otherwise every double-quoted run of text; and when the text
// has no quotes at all, every word made of the characters of a reverse-DNS identifier that has a
// dot in it. The caller keeps only those it may manage.
std::set<std::string> legibleIdentifiers(std::string_view text);

}  // namespace lilanbao::recovery_journal
