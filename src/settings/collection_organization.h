#pragma once

#include <map>
#include <string>
#include <vector>

namespace lilanbao {

// One drawer group of a profile.
struct CollectionGroup {
    std::string id;
    std::string name;

    // A group with a freshly generated upper-case UUID as its id.
    static CollectionGroup named(std::string name);

    friend bool operator==(const CollectionGroup&, const CollectionGroup&) = default;
};

// The drawer groups of one profile and which group key belongs to which group.
struct CollectionOrganization {
    std::vector<CollectionGroup> groups;
    // group key (bundle identifier or owning added application) -> group id
    std::map<std::string, std::string> memberships;

    friend bool operator==(const CollectionOrganization&, const CollectionOrganization&) = default;
};

}  // namespace lilanbao
