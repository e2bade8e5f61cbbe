/*
 * Answers and changes where an application's menu bar items belong, working on the active profile
 * at each call. A lookup goes from an exclusion through the application's own entry, the item's
 * entry and older per-item entries to the owning added application, and the first that matches
 * decides. Writes go to the application's entry, which lookups try before the per-item ones.
 */
#include "layout/positions.h"

namespace lilanbao {

std::size_t activeIndex(const Settings& settings)
{
    for (std::size_t i = 0; i < settings.profiles.size(); ++i)
        if (settings.profiles[i].id == settings.activeID)
            return i;
    return 0;
}

const Profile& activeProfile(const Settings& settings)
{
    // at() throws std::out_of_range when there are no profiles, because activeIndex then returns
    // 0.
    return settings.profiles.at(activeIndex(settings));
}

Profile& activeProfile(Settings& settings)
{
    return settings.profiles.at(activeIndex(settings));
}

bool isExcluded(const Settings& settings, std::string_view bundle)
{
    const auto& excluded = activeProfile(settings).excludedBundles;
    if (!excluded)
        return false;
    if (excluded->contains(std::string(bundle)))
        return true;
    // Ownership is followed one step only: an owner of the owner is not looked up.
    const auto owner = settings.addedAppOwners.find(std::string(bundle));
    return owner != settings.addedAppOwners.end() && excluded->contains(owner->second);
}

std::string section(const Settings& settings, std::string_view forBundle, const std::optional<std::string_view>& itemKey)
{
    if (isExcluded(settings, forBundle))
        return std::string(positionShown);

    const auto& sections = activeProfile(settings).sections;
    const std::string bundle(forBundle);
    if (const auto exact = sections.find(bundle); exact != sections.end())
        return std::string(normalizedPosition(exact->second));
    if (itemKey) {
        if (const auto byKey = sections.find(std::string(*itemKey)); byKey != sections.end())
            return std::string(normalizedPosition(byKey->second));
    }

    // Older documents stored positions per item key. The system's switch works per application,
    // so a collected item collects the application and, failing that, a hidden item hides it:
    // what the list shows is what is switched.
    const std::string prefix = bundle + "|";
    bool legacyHidden = false;
    // The keys are sorted, so those sharing the prefix are adjacent. Its trailing bar keeps
    // "com.a" from matching "com.ab|x|0".
    for (auto it = sections.lower_bound(prefix); it != sections.end() && it->first.starts_with(prefix); ++it) {
        if (normalizedPosition(it->second) == positionCollected)
            return std::string(positionCollected);
        // A hidden entry is only noted, since a collected one may still follow: hidden then
        // collected gives collected.
        legacyHidden |= it->second == positionHidden;
    }
    if (legacyHidden)
        return std::string(positionHidden);

    if (const auto owner = settings.addedAppOwners.find(bundle); owner != settings.addedAppOwners.end())
        if (const auto owned = sections.find(owner->second); owned != sections.end())
            return std::string(normalizedPosition(owned->second));

    return std::string(positionShown);
}

std::string section(const Settings& settings, const BarItem& item)
{
    return section(settings, item.bundleID, std::string_view(item.key));
}

void setSection(Settings& settings, std::string_view value, const BarItem& item)
{
    // Per-item entries stay in the map, but section() finds this bundle entry first, so they no
    // longer decide.
    activeProfile(settings).sections[item.bundleID] = std::string(value);
}

}  // namespace lilanbao
