#pragma once

#include "settings/settings.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lilanbao {

// The live settings as an export file carries them: without this computer's application
// locations or whether it opens the program at login.
Settings exportedSettings(const Settings& live);

// What keeps an imported settings document from being used, in words for the user (the
// version, the active profile, names, positions, hidden bundles); absent when it passes.
std::optional<std::string> importIssue(const Settings& document, const std::function<bool(std::string_view)>& canManage);

// Merges an imported settings document into the live settings, keeping what belongs to this
// computer (added applications' locations, the memory of seen icons, opening at login). Absent when the document
// fails the checks (version, active profile, names, positions, hidden bundles). `addedAppOwners`
// of the result is empty; the caller rebuilds it.
std::optional<Settings> mergedImport(const Settings& imported, const Settings& live,
                                     const std::function<bool(std::string_view)>& canManage);

}  // namespace lilanbao
