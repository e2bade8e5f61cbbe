#pragma once

#include "settings/added_application.h"
#include "settings/menu_extensions.h"
#include "settings/profile.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lilanbao {

// The whole configuration of the program; its JSON form is the settings document.
struct Settings {
    std::int64_t version = 1;
    std::string activeID;
    std::vector<Profile> profiles;  // creation order; never empty in a live document
    std::optional<bool> nativeEnabled;
    std::optional<MenuExtensions> additions;
    // keyed by the added application's bundle identifier
    std::optional<std::map<std::string, AddedApplication>> addedApplications;
    // bundle identifier seen at run time -> owning added application; never stored
    std::map<std::string, std::string> addedAppOwners;

    // The document used when there is none: one empty profile "默认配置".
    static Settings fresh();

    friend bool operator==(const Settings&, const Settings&) = default;
};

}  // namespace lilanbao
