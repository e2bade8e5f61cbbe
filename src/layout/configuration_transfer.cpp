/*
 * Prepares settings for an export file and brings an imported document into the live settings.
 * mergedImport first runs importIssue, then builds its result from the document and puts back what
 * belongs to this computer. All three functions leave their arguments untouched, so a rejected
 * import changes nothing.
 */
#include "layout/configuration_transfer.h"

#include "layout/positions.h"

#include <algorithm>

namespace lilanbao {
namespace {

std::string quoted(std::string_view text)
{
    return "“" + std::string(text) + "”";
}

}  // namespace

std::optional<std::string> importIssue(const Settings& document, const std::function<bool(std::string_view)>& canManage)
{
    // The checks stop at the first problem, so the user is told one reason at a time.
    if (document.version != 1)
        return "不支持的版本 " + std::to_string(document.version);
    if (document.profiles.empty())
        return std::string("没有任何配置");
    if (std::none_of(document.profiles.begin(), document.profiles.end(),
                     [&](const Profile& profile) { return profile.id == document.activeID; }))
        return "当前配置 " + quoted(document.activeID) + " 不在配置列表中";
    for (std::size_t index = 0; index < document.profiles.size(); ++index) {
        const Profile& profile = document.profiles[index];
        if (profile.name.empty())
            return "第 " + std::to_string(index + 1) + " 个配置没有名称";
        for (const auto& [key, stored] : profile.sections) {
            // The normalized position is judged, but the message quotes the stored text, which is
            // what the user can find in the file.
            const std::string_view position = normalizedPosition(stored);
            if (std::find(categories.begin(), categories.end(), position) == categories.end())
                return "配置" + quoted(profile.name) + "中 " + quoted(key) + " 的位置 " + quoted(stored) + " 无效";
            // Only hiding is refused for such a key; the other valid positions pass.
            if (position == positionHidden && !canManage(key))
                return "配置" + quoted(profile.name) + "隐藏了不能调整的 " + quoted(key);
        }
    }
    return std::nullopt;
}

Settings exportedSettings(const Settings& live)
{
    // Everything is stripped from a copy, so the live settings keep their locations and login
    // choice.
    Settings copy = live;
    if (copy.addedApplications)
        for (auto& [id, application] : *copy.addedApplications)
            application.url.reset();
    if (copy.additions)
        copy.additions->openAtLogin = false;
    return copy;
}

std::optional<Settings> mergedImport(const Settings& imported, const Settings& live, const std::function<bool(std::string_view)>& canManage)
{
    // A returned issue means failure; running the check here means no caller can merge an
    // unchecked document.
    if (importIssue(imported, canManage))
        return std::nullopt;
    Settings result = imported;
    for (Profile& profile : result.profiles)
        for (auto& [key, position] : profile.sections)
            position = std::string(normalizedPosition(position));
    // Switched on whatever the file says.
    result.nativeEnabled = true;

    // Added applications: the file names them, this computer knows where they are.
    if (imported.addedApplications) {
        // Starting from the live entries keeps applications the file does not mention.
        std::map<std::string, AddedApplication> merged = live.addedApplications.value_or(std::map<std::string, AddedApplication>{});
        for (const auto& [id, application] : *imported.addedApplications) {
            // An entry that cannot be managed is passed over rather than failing the import.
            if (!canManage(id))
                continue;
            // The name comes from the file, the location only from a live entry, and the observed
            // bundles from both: {a} in the file and {b} here give {a, b}. An application unknown
            // here ends up without a location.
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

    // Newer features: the file's or the current ones, but never another computer's seen icons
    // or its login item.
    MenuExtensions extensions = imported.additions ? *imported.additions : live.additions.value_or(MenuExtensions{});
    // Without live additions the catalog starts empty and opening at login is off, even if the
    // file carries both.
    extensions.catalog = live.additions ? live.additions->catalog : NewIconCatalog{};
    extensions.openAtLogin = live.additions && live.additions->openAtLogin;
    // Enabled scenes arrive paused, so the import does not start them switching by itself.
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
