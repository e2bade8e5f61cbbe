#pragma once

#include "platform/liveness.h"
#include "platform/workspace.h"
#include "settings/settings.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao {

class Dialogs;
class DialogHolds;
class FileSystem;
class StatusReports;
class Store;

// Exporting the configuration to a JSON file and importing one (配置选项 → 导出配置… / 导入配置…).
//
// Owns: the folder the panels open in (the one used last, at first the home folder).
// Reads: the store, the running applications, which applications' switches can be managed.
// Changes: the chosen file (export), the whole stored configuration (import), the status line.
class ConfigurationFiles {
public:
    struct Services {
        Store& store;
        FileSystem& files;
        Dialogs& dialogs;
        Workspace& workspace;
        DialogHolds& dialogHolds;
        StatusReports& status;
    };
    // What the imported document cannot say for itself, asked of the features that know.
    struct Questions {
        std::function<bool(std::string_view bundleID)> canManage;
        // The running programs inside an added application's bundle, by bundle identifier.
        std::function<std::map<std::string, std::string>(const Settings&, const std::vector<RunningApplication>&)> addedAppOwners;
    };

    ConfigurationFiles(Services services, Questions questions);

    // Runs after an import replaced the configuration: every view, the switches and a scan follow.
    void setImported(std::function<void()> imported) { imported_ = std::move(imported); }

    // The save panel, then the export; returns at once.
    void exportClicked();
    void exportTo(const std::filesystem::path& location);
    // The open panel, then the import; returns once the panel has closed.
    void importClicked();
    void importFrom(const std::filesystem::path& location);

private:
    std::filesystem::path folder() const;

    Services services_;
    Questions questions_;
    std::function<void()> imported_;
    std::optional<std::filesystem::path> lastFolder_;
    Liveness life_;
};

}  // namespace lilanbao
