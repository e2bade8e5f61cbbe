#pragma once

#include "menubar/bar_item.h"
#include "menubar/scan_snapshot.h"
#include "platform/liveness.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao {

class Accessibility;
class Dispatch;
class OrganizationSheets;
class StatusReports;
class Store;
class SystemInfo;
class Workspace;

// Applications never seen before: noticed in each scan, collected or listed for review as the
// new-icon rule says, and the one-time first-run organization offered once the catalog is seeded.
// Also the first icon of an application added by hand, looked for as soon as it runs.
//
// Owns: nothing (the store holds the catalog of seen icons).
// Reads: the scanned items, the running applications, the live menu bar.
// Changes: the catalog, the positions of newly collected applications, the recorded icons of
// added applications; opens the first-run sheet; after icons were adopted, what `adopted` does.
class NewIcons {
public:
    struct Services {
        Dispatch& dispatch;
        Accessibility& accessibility;
        Workspace& workspace;
        SystemInfo& systemInfo;
        Store& store;
        StatusReports& status;
        OrganizationSheets& sheets;
        const ScanSnapshot& scan;
    };
    struct Questions {
        std::function<bool(std::string_view bundleID)> canManage;
        // The switches can be written: the process is trusted and the preference file is there.
        std::function<bool()> canSwitch;
        std::function<bool(const std::string& bundleID)> running;
    };
    struct Consequences {
        // First icons of added applications, recorded: they join the scanned items.
        std::function<void(std::vector<BarItemPtr> found)> adopted;
    };

    NewIcons(Services services, Questions questions, Consequences consequences);

    // After each scan, before its items replace the last ones.
    void observeNewIcons(const std::vector<BarItemPtr>& scanned);
    // Looks, off the main thread, for the first icon of the added applications among `bundles`
    // that wait for one and are set to 收纳.
    void scanFirstAddedIcons(const std::set<std::string>& bundles);

private:
    void adoptFirstAddedIcons(std::vector<BarItemPtr> found);

    Services services_;
    Questions questions_;
    Consequences consequences_;
    Liveness life_;
};

}  // namespace lilanbao
