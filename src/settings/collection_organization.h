#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao {

inline constexpr std::string_view ungroupedName = "未分组";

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

    // The group of a group key; absent when it has no membership or its group no longer exists.
    std::optional<std::string> groupID(std::string_view groupKey) const;
    // The group's name, or "未分组" for an ungrouped key.
    std::string groupName(std::string_view groupKey) const;
    // Removes the group; its applications become ungrouped.
    void removeGroup(std::string_view id);
    // The application leaves its group.
    void removeBundle(std::string_view groupKey);

    friend bool operator==(const CollectionOrganization&, const CollectionOrganization&) = default;
};

}  // namespace lilanbao
