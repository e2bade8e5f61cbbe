#pragma once

#include "menubar/bar_item.h"
#include "menubar/scan_snapshot.h"
#include "platform/liveness.h"
#include "platform/workspace.h"
#include "settings/settings.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao {

class Bundles;
class DialogHolds;
class Dialogs;
class FileSystem;
class StatusReports;
class Store;

// 添加应用: applications added by hand, before they have shown an icon, and the running helper
// programs that live inside an added application's bundle and count as that application.
//
// Owns: nothing (the store holds the added applications and their owners).
// Reads: the chosen bundle on disk, the running applications, the scanned items.
// Changes: the added applications and their owners in the store, the status line when an
// application cannot be added; after an addition, what `added` does.
class AddedApplications {
public:
    struct Services {
        Store& store;
        Bundles& bundles;
        FileSystem& fileSystem;
        Dialogs& dialogs;
        Workspace& workspace;
        DialogHolds& dialogHolds;
        StatusReports& status;
        const ScanSnapshot& scan;
    };
    struct Questions {
        std::function<bool(std::string_view bundleID)> canManage;
    };
    struct Consequences {
        // The application was added and saved: the list shows it, the switches follow, its icons
        // are looked for.
        std::function<void(const std::string& bundleID)> added;
    };

    AddedApplications(Services services, Questions questions, Consequences consequences);

    // Adds an application by hand, chosen in an open panel.
    void addApplication();
    void addApplication(const std::filesystem::path& url);

    // The running programs that live inside an added application's bundle, by bundle identifier.
    std::map<std::string, std::string> addedAppOwners(const Settings& settings, const std::vector<RunningApplication>& running) const;
    // Keeps the owners in the store in step with the running applications.
    void updateAddedAppOwners(const std::vector<RunningApplication>& running);

private:
    Services services_;
    Questions questions_;
    Consequences consequences_;
    Liveness life_;
};

}  // namespace lilanbao
