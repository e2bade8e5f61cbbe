/*
 * Looks up and edits which group a key belongs to. Memberships refer to groups by id only, so a
 * lookup goes from key to id and then scans the groups, and a membership whose group is absent
 * counts as none.
 */
#include "settings/collection_organization.h"

#include "text/uuid.h"

#include <algorithm>

namespace lilanbao {

CollectionGroup CollectionGroup::named(std::string name)
{
    return CollectionGroup{text::newUUID(), std::move(name)};
}

std::optional<std::string> CollectionOrganization::groupID(std::string_view groupKey) const
{
    const auto membership = memberships.find(std::string(groupKey));
    if (membership == memberships.end())
        return std::nullopt;
    // The membership alone is not enough: its id may name a group that is no longer in the list.
    const bool exists =
        std::any_of(groups.begin(), groups.end(), [&](const CollectionGroup& group) { return group.id == membership->second; });
    return exists ? std::optional<std::string>(membership->second) : std::nullopt;
}

std::string CollectionOrganization::groupName(std::string_view groupKey) const
{
    const auto membership = memberships.find(std::string(groupKey));
    if (membership != memberships.end())
        for (const CollectionGroup& group : groups)
            if (group.id == membership->second)
                return group.name;
    // Reached both without a membership and when no group has its id.
    return std::string(ungroupedName);
}

void CollectionOrganization::removeGroup(std::string_view id)
{
    std::erase_if(groups, [&](const CollectionGroup& group) { return group.id == id; });
    // Drops every key that pointed to the group, so no membership with this id remains.
    std::erase_if(memberships, [&](const auto& membership) { return membership.second == id; });
}

void CollectionOrganization::removeBundle(std::string_view groupKey)
{
    memberships.erase(std::string(groupKey));
}

}  // namespace lilanbao
