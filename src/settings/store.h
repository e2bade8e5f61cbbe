#pragma once

#include "settings/settings.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace lilanbao {

class FileSystem;

// Owns the live Settings and the file they are saved to. Every change goes through update(),
// which saves it at once and puts the earlier settings back when saving fails, so no change is
// ever left unsaved in memory. Only the run-time owner map changes without a save.
class Store {
public:
    // Loads the document at `url`, or at <Application Support>/理栏宝/settings.json when absent.
    // Falls back to the fresh document when there is no acceptable file.
    explicit Store(FileSystem& fileSystem, std::optional<std::filesystem::path> url = std::nullopt);

    const std::filesystem::path& url() const { return url_; }
    const Settings& value() const { return value_; }

    // Applies `change` to the live settings and saves them. False when saving failed: the live
    // settings are then exactly as before. A change that leaves everything equal saves nothing.
    [[nodiscard]] bool update(const std::function<void(Settings&)>& change);
    // The running programs that belong to added applications: run-time state, never saved.
    void setAddedAppOwners(std::map<std::string, std::string> owners) { value_.addedAppOwners = std::move(owners); }
    bool hadSavedSettings() const { return hadSavedSettings_; }
    bool requiresFeatureCleanup() const { return requiresFeatureCleanup_; }

    // Writes value() as it stands, atomically; false leaves the previous file as it was. For the
    // clean-up save after loading; changes go through update().
    [[nodiscard]] bool save();

    // Where a file that existed but was not accepted is kept before the first save replaces it.
    std::filesystem::path rejectedCopyURL() const;
    // Called once, by the save that kept an unaccepted file aside, with the copy's location.
    void setSetAsideHandler(std::function<void(const std::filesystem::path&)> handler) { setAside_ = std::move(handler); }

    static constexpr const char* folderName = "理栏宝";
    static constexpr const char* fileName = "settings.json";
    static std::filesystem::path defaultURL(const FileSystem& fileSystem);

private:
    void load();
    bool keepRejectedCopy();

    FileSystem& fileSystem_;
    std::filesystem::path url_;
    Settings value_;
    bool hadSavedSettings_ = false;
    bool requiresFeatureCleanup_ = false;
    // Bytes of an existing file that was not accepted; kept aside before it is overwritten.
    std::optional<std::string> rejectedBytes_;
    // An existing file too large (or unreadable) to hold in memory; moved aside instead.
    bool rejectedInPlace_ = false;
    std::function<void(const std::filesystem::path&)> setAside_;
};

// Whether the raw JSON of a settings file still holds keys that older versions wrote and the
// current one drops. Shapes that do not match, and unparsable text, count as false.
bool hasRetiredKeys(std::string_view json);

}  // namespace lilanbao
