#pragma once

#include "layout/manageable.h"
#include "menubar/bar_item.h"
#include "settings/settings.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao {

// Applications whose position is hidden in the active profile; independent of the live menu bar.
std::set<std::string> hiddenBundles(const Settings& settings, std::string_view ownBundleID = builtInBundleIdentifier);

// The applications whose menu bar switch must be off now: hidden ones, plus collected ones
// unless all collected icons are revealed; `temporarilyAllowedBundle` is let back in when it
// is collected. Added applications still awaiting their first icon are left alone.
std::set<std::string> concealedBundles(const Settings& settings, const std::vector<BarItemPtr>& from, bool revealingCollected,
                                       const std::optional<std::string>& temporarilyAllowedBundle,
                                       std::string_view ownBundleID = builtInBundleIdentifier);

}  // namespace lilanbao
