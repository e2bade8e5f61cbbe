#pragma once

#include <cstddef>
#include <string_view>

namespace lilanbao {

// Limits for JSON read from outside the program (the settings document, an imported file, the
// recovery journal). Real documents are a few kilobytes and nest five levels deep; the limits
// keep a hostile or damaged file from costing gigabytes of memory or freezing the program.
inline constexpr std::size_t maximumJsonBytes = 16 * 1024 * 1024;
inline constexpr std::size_t maximumJsonDepth = 64;

// Whether `text` is at most `maxBytes` long and no array or object in it nests deeper than
// `maxDepth`. Brackets inside strings do not count. Linear, and allocates nothing.
bool withinJsonBounds(std::string_view text, std::size_t maxBytes = maximumJsonBytes, std::size_t maxDepth = maximumJsonDepth);

}  // namespace lilanbao
