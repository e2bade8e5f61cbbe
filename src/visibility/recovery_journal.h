#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace lilanbao::recovery_journal {

// The journal is a compact JSON array of the bundle identifiers whose switches this program
// turned off and has not yet confirmed as back on. Absent when the text is not such an array.
std::optional<std::set<std::string>> decode(std::string_view json);
std::string encode(const std::set<std::string>& bundles);

}  // namespace lilanbao::recovery_journal
