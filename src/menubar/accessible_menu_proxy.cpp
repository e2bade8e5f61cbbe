/*
 * Copies another application's menu into a local one and sends the user's choice back. menuElement
 * finds the menu, buildMenu copies it level by level while filing each leaf's element under a
 * fresh tag in actions_, and choose looks the tag up to perform the original entry. actions_ grows
 * with each build until it is cleared, and its entries must stay until the choice has been made.
 */
#include "menubar/accessible_menu_proxy.h"

#include "menubar/ax_readers.h"

#include <algorithm>
#include <array>

namespace lilanbao {
namespace {

constexpr std::array<std::string_view, 6> nativeMenuOnlyBundles = {"com.hegenberg.BetterSnapTool",    "com.tencent.workbuddy.mac",
                                                                   "com.google.GeminiMacOS.launcher", "com.google.GeminiMacOS",
                                                                   "com.crystalidea.macsfancontrol",  "studio.fireball.OneSwitch"};

bool isRole(Accessibility& ax, const AccessibilityElement& element, std::string_view role)
{
    return axText(ax, element, "AXRole") == role;
}

}  // namespace

bool usesNativeMenuOnly(std::string_view bundleID)
{
    return std::find(nativeMenuOnlyBundles.begin(), nativeMenuOnlyBundles.end(), bundleID) != nativeMenuOnlyBundles.end();
}

AccessibleMenuProxy::AccessibleMenuProxy(Accessibility& accessibility)
    : accessibility_(accessibility)
{
}

std::optional<AccessibilityElement> AccessibleMenuProxy::menuElement(const AccessibilityElement& element, int depth)
{
    // Started at 0, the search tests children at three levels; the call at depth 3 returns before
    // reading anything.
    if (depth >= maximumDepth)
        return std::nullopt;
    for (const AccessibilityElement& child : axElements(accessibility_, element)) {
        // Set before the child's first query, so that an application that hangs holds up the main
        // thread only briefly per read.
        accessibility_.setMessagingTimeout(child, axMessagingTimeout);
        if (isRole(accessibility_, child, "AXMenu"))
            return child;
        if (auto found = menuElement(child, depth + 1))
            return found;
    }
    return std::nullopt;
}

// One entry that does not fit makes each enclosing call return nothing too, so a partial menu is
// never handed out. Leaves filed before the failure stay in actions_ until it is cleared.
std::optional<LocalMenu> AccessibleMenuProxy::buildMenu(const AccessibilityElement& menu, int depth)
{
    if (depth > maximumDepth)
        return std::nullopt;
    const std::vector<AccessibilityElement> children = axElements(accessibility_, menu);
    if (children.empty() || children.size() > maximumEntries)
        return std::nullopt;

    LocalMenu local;
    int leaves = 0;
    for (const AccessibilityElement& child : children) {
        accessibility_.setMessagingTimeout(child, axMessagingTimeout);
        if (!isRole(accessibility_, child, "AXMenuItem"))
            return std::nullopt;

        const std::vector<AccessibilityElement> grandchildren = axElements(accessibility_, child);
        if (grandchildren.size() > 1)
            return std::nullopt;
        if (grandchildren.size() == 1 && !isRole(accessibility_, grandchildren.front(), "AXMenu"))
            return std::nullopt;

        const std::string title = axText(accessibility_, child, "AXTitle").value_or("");
        const bool separator = title.empty() || axText(accessibility_, child, "AXSubrole") == "AXSeparator";
        // Leading and doubled separators are dropped: A, -, -, B becomes A, -, B. The shape checks
        // above have already run, so even a separator can fail the build.
        if (separator) {
            // An empty-titled entry's submenu goes with it.
            if (!local.items.empty() && !local.items.back().separator)
                local.items.push_back(LocalMenuItem::makeSeparator());
            continue;
        }

        LocalMenuItem item;
        item.title = title;
        const auto enabled = accessibility_.copyAttributeValue(child, "AXEnabled");
        const bool* flag = enabled.ok() ? std::get_if<bool>(&*enabled.value) : nullptr;
        // An unreadable or non-boolean AXEnabled leaves the entry selectable.
        item.enabled = flag ? *flag : true;
        const auto mark = axText(accessibility_, child, "AXMenuItemMarkChar");
        item.checked = mark && !mark->empty();
        if (grandchildren.size() == 1) {
            auto submenu = buildMenu(grandchildren.front(), depth + 1);
            if (!submenu)
                return std::nullopt;
            item.submenu = std::make_shared<const LocalMenu>(std::move(*submenu));
        } else {
            // Tags begin at 1 because 0 marks an entry that is no leaf. lastTag_ survives reset(),
            // so a tag from an earlier menu does not hit an entry of a later one.
            item.actionTag = ++lastTag_;
            actions_[item.actionTag] = child;
            ++leaves;
        }
        local.items.push_back(std::move(item));
    }

    while (!local.items.empty() && local.items.back().separator)
        local.items.pop_back();

    // leaves counts this level only. A submenu is enough, because it was itself built only with a
    // leaf somewhere beneath it.
    const bool hasSubmenu =
        std::any_of(local.items.begin(), local.items.end(), [](const LocalMenuItem& item) { return item.submenu != nullptr; });
    if (leaves > 0 || hasSubmenu)
        return local;
    return std::nullopt;
}

void AccessibleMenuProxy::choose(int actionTag)
{
    const auto found = actions_.find(actionTag);
    if (found == actions_.end())
        return;
    // AXPress is the fallback when AXPick is refused. selectionFailed_ is set only when both fail;
    // an unknown tag leaves it unchanged.
    if (accessibility_.performAction(found->second, "AXPick") == AXError::success)
        return;
    if (accessibility_.performAction(found->second, "AXPress") != AXError::success)
        selectionFailed_ = true;
}

void AccessibleMenuProxy::reset()
{
    actions_.clear();
    selectionFailed_ = false;
}

}  // namespace lilanbao
