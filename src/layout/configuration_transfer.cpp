#include "layout/configuration_transfer.h"

#include "layout/positions.h"

#include <algorithm>

namespace lilanbao {
namespace {

bool acceptable(const Settings& document, const std::function<bool(std::string_view)>& canManage)
{
    if (document.version != 1 || document.profiles.empty())
        return false;
    if (std::none_of(document.profiles.begin(), document.profiles.end(),
                     [&](const Profile& profile) { return profile.id == document.activeID; }))
        return false;
    for (const Profile& profile : document.profiles) {
        if (profile.name.empty())
            return false;
        for (const auto& [key, stored] : profile.sections) {
            const std::string_view position = normalizedPosition(stored);
            if (std::find(categories.begin(), categories.end(), position) == categories.end())
                return false;
            if (position == positionHidden && !canManage(key))
                return false;
        }
    }
    return true;
}

}  // namespace

Settings exportedSettings(const Settings& live)
{
    Settings copy = live;
    if (copy.addedApplications)
        for (auto& [id, application] : *copy.addedApplications)
            application.url.reset();
    return copy;
}

std::optional<Settings> mergedImport(const Settings& imported, const Settings& live, const std::function<bool(std::string_view)>& canManage)
{
    if (!acceptable(imported, canManage))
        return std::nullopt;
    Settings result = imported;
    for (Profile& profile : result.profiles)
        for (auto& [key, position] : profile.sections)
            position = std::string(normalizedPosition(position));
    result.nativeEnabled = true;

    // Added applications: the file names them, this computer knows where they are.
    if (imported.addedApplications) {
        std::map<std::string, AddedApplication> merged = live.addedApplications.value_or(std::map<std::string, AddedApplication>{});
        for (const auto& [id, application] : *imported.addedApplications) {
            if (!canManage(id))
                continue;
            AddedApplication entry{application.name, std::nullopt, application.observedBundleIDs};
            if (const auto current = merged.find(id); current != merged.end()) {
                entry.url = current->second.url;
                entry.observedBundleIDs.insert(current->second.observedBundleIDs.begin(), current->second.observedBundleIDs.end());
            }
            merged[id] = std::move(entry);
        }
        result.addedApplications = std::move(merged);
    } else {
        result.addedApplications = live.addedApplications;
    }

    // Newer features: the file's or the current ones, but never another computer's seen icons.
    MenuExtensions extensions = imported.additions ? *imported.additions : live.additions.value_or(MenuExtensions{});
    extensions.catalog = live.additions ? live.additions->catalog : NewIconCatalog{};
    if (extensions.scenes.enabled)
        extensions.scenes.manuallyPaused = true;
    result.additions = std::move(extensions);

    // An older version's temporary presentation switch is undone, as at load.
    if (const auto returnID = result.additions->scenes.takeRetiredRecoveryProfileID())
        if (std::any_of(result.profiles.begin(), result.profiles.end(), [&](const Profile& profile) { return profile.id == *returnID; }))
            result.activeID = *returnID;

    result.addedAppOwners.clear();
    return result;
}

}  // namespace lilanbao
