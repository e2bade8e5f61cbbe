#pragma once

#include "menubar/bar_item.h"
#include "settings/positions.h"
#include "settings/settings.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lilanbao {

// Index of the first profile whose id is activeID, else 0.
std::size_t activeIndex(const Settings& settings);
const Profile& activeProfile(const Settings& settings);
Profile& activeProfile(Settings& settings);

// Removed from management in the active profile, directly or through its owning added application.
bool isExcluded(const Settings& settings, std::string_view bundle);

// The position of an application (and optionally one of its items) in the active profile.
// Never absent: unknown applications read as shown.
std::string section(const Settings& settings, std::string_view forBundle, const std::optional<std::string_view>& itemKey = std::nullopt);
std::string section(const Settings& settings, const BarItem& item);

// Sets the position of the item's whole application in the active profile.
void setSection(Settings& settings, std::string_view value, const BarItem& item);

}  // namespace lilanbao
