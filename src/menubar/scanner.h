#pragma once

#include "menubar/bar_item.h"
#include "platform/accessibility.h"
#include "platform/system_info.h"
#include "platform/workspace.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao {

// Reads the right-hand side of the menu bar through accessibility. Stateless; safe on any
// thread as long as the ports are.
class Scanner {
public:
    struct Services {
        Accessibility& accessibility;
        Workspace& workspace;
        SystemInfo& systemInfo;
    };

    // Display names of the system's own items, by item identifier.
    static const std::map<std::string, std::string, std::less<>>& systemNames();

    // Every status item of the running applications (or of one application, or of a set),
    // ordered by left edge. Empty without accessibility permission. `running` is the running
    // applications as the caller last looked at them; absent, the workspace is asked.
    static std::vector<BarItemPtr> scan(const Services& services, const std::optional<std::string>& bundleID = std::nullopt,
                                        const std::optional<std::set<std::string>>& bundles = std::nullopt,
                                        const std::vector<RunningApplication>* running = nullptr);

    // Whether the item's element is what is on screen at the centre of its frame.
    static bool isPhysicallyVisible(Accessibility& accessibility, const BarItem& item);

    // The keys of the items among `items` the system does not draw: the hit test at the centre of
    // the item's frame finds something else (the front application's menus) or nothing (a camera
    // housing). Items without a frame, and placeholders, are not looked at.
    static std::set<std::string> undrawn(Accessibility& accessibility, const std::vector<BarItemPtr>& items);

    // Applications with elements inside the windows of the system's menu bar agent.
    static std::set<std::string> hostedBundles(const Services& services);

    static bool permission(Accessibility& accessibility, bool prompt);
};

}  // namespace lilanbao
