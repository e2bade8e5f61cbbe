#pragma once

#include <string_view>

namespace lilanbao {

// The bundle identifier built into this program, used when the running program reports none.
inline constexpr std::string_view builtInBundleIdentifier = "com.lilanbao.app";

// The one rule for what may ever be switched off: a non-empty identifier that is not this
// program's own, not a system item ("com.apple."), not a process without bundle ("pid:"), and
// not an item key (contains "|").
bool canManage(std::string_view bundleID, std::string_view ownBundleID = builtInBundleIdentifier);

}  // namespace lilanbao
