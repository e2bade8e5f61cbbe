#pragma once

#include "menubar/local_menu.h"
#include "platform/accessibility.h"

#include <map>
#include <optional>
#include <string_view>

namespace lilanbao {

// Applications whose status menus are never rebuilt: their own menu is always opened instead.
bool usesNativeMenuOnly(std::string_view bundleID);

// Reads another application's status menu through the accessibility interface, rebuilds it as a
// `LocalMenu`, and forwards a chosen entry to the application's own menu item. Main thread only.
class AccessibleMenuProxy {
public:
    // Menus deeper than this (the root menu is depth 0) make a build fail.
    static constexpr int maximumDepth = 3;
    // A menu level with more entries than this is not rebuilt.
    static constexpr std::size_t maximumEntries = 150;

    explicit AccessibleMenuProxy(Accessibility& accessibility);

    // The first descendant of `element` (searched depth first, children in order, at most three
    // levels down) whose role is "AXMenu".
    std::optional<AccessibilityElement> menuElement(const AccessibilityElement& element, int depth);
    // The local copy of `menu`, or absent when any entry cannot be represented faithfully or
    // nothing in it can be chosen. Leaves are recorded in `actions`.
    std::optional<LocalMenu> buildMenu(const AccessibilityElement& menu, int depth);
    // The local menu's action: performs the application's own entry for `actionTag`.
    void choose(int actionTag);

    // Clears `actions` and `selectionFailed`, before a build.
    void reset();
    void clearActions() { actions_.clear(); }

    const std::map<int, AccessibilityElement>& actions() const { return actions_; }
    bool selectionFailed() const { return selectionFailed_; }

private:
    Accessibility& accessibility_;
    std::map<int, AccessibilityElement> actions_;
    bool selectionFailed_ = false;
    int lastTag_ = 0;
};

}  // namespace lilanbao
