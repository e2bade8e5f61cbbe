#pragma once

#include "settings/collection_organization.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lilanbao {

// One named layout configuration.
struct Profile {
    std::string id;
    std::string name;
    // bundle identifier (or a legacy item key) -> position value
    std::map<std::string, std::string> sections;
    std::vector<std::string> collectedOrder;  // item keys, drawer order
    // Absent and empty are different states.
    std::optional<std::set<std::string>> excludedBundles;
    std::optional<CollectionOrganization> organization;

    friend bool operator==(const Profile&, const Profile&) = default;
};

}  // namespace lilanbao
