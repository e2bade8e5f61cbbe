/*
 * Keeps the settings file and its in-memory value in step. The constructor runs `load`, which
 * accepts a document or falls back to fresh settings while remembering what must be kept of the
 * refused file; it writes nothing itself. Changes go through `update`, which restores the old
 * value when `save` fails. `save` sets a refused file aside before replacing it, so the two
 * rejected-file members carry state from `load` to the save that deals with it.
 */
#include "settings/store.h"

#include "platform/file_system.h"
#include "settings/json_bounds.h"
#include "settings/positions.h"
#include "settings/settings_document.h"
#include "settings/settings_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace lilanbao {

bool hasRetiredKeys(std::string_view json)
{
    // Bad JSON becomes a discarded value instead of an exception; that is no object, so the answer
    // is false.
    return hasRetiredKeys(nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false));
}

bool hasRetiredKeys(const nlohmann::json& document)
{
    if (!document.is_object())
        return false;

    // Looks at the raw JSON because reading into `Settings` drops keys such as `pinnedBundles`.
    if (const auto profiles = document.find("profiles"); profiles != document.end() && profiles->is_array()) {
        for (const auto& profile : *profiles) {
            if (!profile.is_object())
                continue;
            const auto organization = profile.find("organization");
            if (organization != profile.end() && organization->is_object() && organization->contains("pinnedBundles"))
                return true;
        }
    }

    if (const auto additions = document.find("additions"); additions != document.end() && additions->is_object()) {
        const auto scenes = additions->find("scenes");
        if (scenes != additions->end() && scenes->is_object()
            && (scenes->contains("presentationProfileID") || scenes->contains("presentationReturnID")))
            return true;
    }
    return false;
}

std::filesystem::path Store::defaultURL(const FileSystem& fileSystem)
{
    const std::filesystem::path support =
        fileSystem.applicationSupportFolder().value_or(fileSystem.homeFolder() / "Library" / "Application Support");
    return support / folderName / fileName;
}

Store::Store(FileSystem& fileSystem, std::optional<std::filesystem::path> url)
    : fileSystem_(fileSystem)
    , url_(url ? std::move(*url) : defaultURL(fileSystem))
{
    load();
}

void Store::load()
{
    hadSavedSettings_ = false;
    requiresFeatureCleanup_ = false;

    const std::optional<std::string> bytes = fileSystem_.read(url_, maximumJsonBytes);
    if (!bytes) {
        // Too large to hold (or unreadable): it is moved aside whole before the first save.
        rejectedInPlace_ = fileSystem_.exists(url_);
        value_ = Settings::fresh();
        return;
    }

    // One parse serves both the document reader and the retired-key scan. Nesting is checked
    // first: the parser's memory grows with it.
    const auto json = withinJsonBounds(*bytes) ? nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false)
                                               : nlohmann::json(nlohmann::json::value_t::discarded);
    std::optional<Settings> document = json.is_discarded() ? std::nullopt : settings_document::read(json);
    // A readable document is still refused when its version is not 1 or `activeID` names none of
    // its profiles.
    const bool acceptable = document && document->version == 1 && !document->profiles.empty()
        && std::any_of(document->profiles.begin(), document->profiles.end(),
                       [&](const Profile& profile) { return profile.id == document->activeID; });
    if (!acceptable) {
        // Held in memory until `keepRejectedCopy` writes them out; loading leaves the file itself
        // untouched.
        rejectedBytes_ = *bytes;
        value_ = Settings::fresh();
        return;
    }

    value_ = std::move(*document);
    hadSavedSettings_ = true;
    requiresFeatureCleanup_ = hasRetiredKeys(json);

    // An older version switched profiles for a temporary presentation and remembered where to
    // return; undo that switch now that the feature is gone.
    if (value_.additions) {
        std::optional<std::string> returnID = value_.additions->scenes.takeRetiredRecoveryProfileID();
        if (returnID) {
            const bool exists = std::any_of(value_.profiles.begin(), value_.profiles.end(),
                                            [&](const Profile& profile) { return profile.id == *returnID; });
            // If that profile is gone, the stored active one stays, which was checked above.
            if (exists)
                value_.activeID = *returnID;
            requiresFeatureCleanup_ = true;
        }
    }

    // The document reader keeps section values as stored, so the legacy one is replaced here, in
    // memory; the file follows at the next save.
    for (Profile& profile : value_.profiles)
        for (auto& [key, position] : profile.sections)
            position = std::string(normalizedPosition(position));

    value_.nativeEnabled = true;
}

std::filesystem::path Store::rejectedCopyURL() const
{
    std::filesystem::path copy = url_;
    copy.replace_filename(url_.stem().string() + ".rejected" + url_.extension().string());
    return copy;
}

bool Store::keepRejectedCopy()
{
    if (!rejectedBytes_ && !rejectedInPlace_)
        return true;
    // Never replace an earlier kept copy: number the new one instead.
    std::filesystem::path copy = rejectedCopyURL();
    // For `x.json` the names tried are `x.rejected.json`, `x.rejected-2.json`, `x.rejected-3.json`
    // and so on.
    for (int n = 2; fileSystem_.exists(copy); ++n)
        copy.replace_filename(url_.stem().string() + ".rejected-" + std::to_string(n) + url_.extension().string());
    if (rejectedBytes_ ? !fileSystem_.writeAtomically(copy, *rejectedBytes_) : !fileSystem_.moveAside(url_, copy))
        return false;
    // Cleared after success alone, so a failed copy is tried again at the next save.
    rejectedBytes_.reset();
    rejectedInPlace_ = false;
    if (setAside_)
        setAside_(copy);
    return true;
}

bool Store::update(const std::function<void(Settings&)>& change)
{
    Settings previous = value_;
    change(value_);
    // A change without effect counts as success and does not touch the file.
    if (value_ == previous)
        return true;
    if (save())
        return true;
    value_ = std::move(previous);
    return false;
}

bool Store::save()
{
    if (!fileSystem_.createFolders(url_.parent_path()))
        return false;
    // Must come before the write, which replaces the refused file. On failure the save stops, so
    // the original is not overwritten.
    if (!keepRejectedCopy())
        return false;
    if (!fileSystem_.writeAtomically(url_, settings_document::write(value_)))
        return false;
    // The writer emits none of the retired keys, so the file now on disk is free of them.
    requiresFeatureCleanup_ = false;
    return true;
}

}  // namespace lilanbao
