/*
 * Walks the accessibility trees of running applications to list their menu bar items, and asks the
 * system what is actually drawn on screen. `scan` builds the items, with keys, titles and frames,
 * ordered left to right; `undrawn` and `isPhysicallyVisible` then hit-test the centres of such
 * items, the first with the stored frames and the second with a fresh one. `hostedBundles` takes
 * another route, through the windows of the menu bar agent. No scan results are kept between
 * calls.
 */
#include "menubar/scanner.h"

#include "layout/manageable.h"
#include "menubar/ax_readers.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace lilanbao {
namespace {

bool hasItemRole(std::string_view role)
{
    return role.find("MenuBarItem") != std::string_view::npos || role.find("Status") != std::string_view::npos
        || role.find("MenuExtra") != std::string_view::npos;
}

bool isItemFrame(const Rect& frame)
{
    // The bounds are exclusive: a 24 by 22 frame passes, one exactly 2 wide or 50 high does not.
    return frame.width > 2 && frame.width < 400 && frame.height > 5 && frame.height < 50;
}

// The extras menu bar is depth 0 and elements popped at depth 5 are dropped, so depths 1 to 4 can
// yield items.
constexpr int maxWalkDepth = 5;
constexpr int maxAgentDepth = 2;

}  // namespace

const std::map<std::string, std::string, std::less<>>& Scanner::systemNames()
{
    // Keyed by the identifier `scan` settles on. A match replaces only the title shown; the item's
    // key keeps the identifier.
    static const std::map<std::string, std::string, std::less<>> names = {
        {"com.apple.menuextra.wifi", "Wi-Fi"},         {"com.apple.menuextra.sound", "声音"},
        {"com.apple.menuextra.clock", "时钟"},         {"com.apple.menuextra.controlcenter", "控制中心"},
        {"com.apple.menuextra.focusmode", "专注模式"},
    };
    return names;
}

bool Scanner::permission(Accessibility& accessibility, bool prompt)
{
    return prompt ? accessibility.isProcessTrustedWithPrompt() : accessibility.isProcessTrusted();
}

// Each application's tree is walked depth first with an explicit stack. The two bundle filters
// combine, so an application must pass both when both are given. Without accessibility permission
// the result is empty, just as when nothing is found; `permission` tells the two apart.
std::vector<BarItemPtr> Scanner::scan(const Services& services, const std::optional<std::string>& bundleID,
                                      const std::optional<std::set<std::string>>& bundles, const std::vector<RunningApplication>* running)
{
    Accessibility& ax = services.accessibility;
    if (!ax.isProcessTrusted())
        return {};

    std::string own = services.systemInfo.ownBundleIdentifier().value_or(std::string(builtInBundleIdentifier));
    if (own.empty())
        own = builtInBundleIdentifier;

    // Occurrences of "<owner>|<identifier>" across all applications of this call.
    std::unordered_map<std::string, int> occurrences;
    std::vector<BarItemPtr> items;

    std::vector<RunningApplication> asked;
    if (!running) {
        asked = services.workspace.runningApplications();
        running = &asked;
    }
    for (const RunningApplication& app : *running) {
        const std::optional<std::string>& bundle = app.bundleIdentifier;
        // This program's own items are left out unless `bundleID` names it; listing it in
        // `bundles` is not enough.
        if (bundle == own && bundleID != own)
            continue;
        if (bundleID && bundle != bundleID)
            continue;
        if (bundles && !bundles->contains(bundle.value_or(std::string())))
            continue;

        const AccessibilityElement application = ax.applicationElement(app.pid);
        // Set before the first query, so that an application that does not answer cannot hold up
        // that query for long.
        ax.setMessagingTimeout(application, axMessagingTimeout);
        const auto extras = ax.copyAttributeValue(application, "AXExtrasMenuBar");
        if (!extras.ok() || !std::holds_alternative<AccessibilityElement>(*extras.value))
            continue;
        // Without a bundle identifier the owner key is built from the process number, such as
        // "pid:412", so it does not carry over to the application's next launch.
        const std::string ownerKey = bundle.value_or(BarItem::pidOwnerKey(app.pid));
        const std::string owner = app.localizedName == "MenuBarAgent" ? std::string("系统菜单栏") : app.localizedName.value_or(ownerKey);

        std::vector<std::pair<AccessibilityElement, int>> stack{{std::get<AccessibilityElement>(*extras.value), 0}};
        while (!stack.empty()) {
            // The entry is moved out before the pop, which destroys the slot it came from.
            const auto [element, depth] = std::move(stack.back());
            stack.pop_back();
            if (depth >= maxWalkDepth)
                continue;
            const std::string role = axText(ax, element, "AXRole").value_or(std::string());
            const std::optional<Rect> frame = axFrame(ax, element);
            // A match ends its branch: the `continue` below skips the children, so nothing nested
            // in an item is listed as a second item.
            if (depth >= 1 && frame && isItemFrame(*frame) && hasItemRole(role)) {
                const auto identifierAttribute = axText(ax, element, "AXIdentifier");
                const auto label = axText(ax, element, "AXLabel");
                // "AXTitle" only matters without a label; most items have one, so read it lazily.
                std::optional<std::optional<std::string>> titleAttribute;
                const auto titleText = [&, &node = element]() -> const std::optional<std::string>& {
                    if (!titleAttribute)
                        titleAttribute = axText(ax, node, "AXTitle");
                    return *titleAttribute;
                };
                // Falls back from identifier to label to title to a fixed word; an attribute that
                // is present but empty is taken as it is. Where the label or title serves as
                // identifier, a change in that text changes the item's key.
                const std::string identifier = identifierAttribute ? *identifierAttribute : label ? *label : titleText().value_or("项目");
                std::string title = label ? *label : titleText().value_or(identifier);
                if (const auto system = systemNames().find(identifier); system != systemNames().end())
                    title = system->second;
                else if (title == "项目" || title.empty())
                    title = app.localizedName.value_or(ownerKey);

                // Numbers repeats from 0 in walk order, not by screen position: two items of one
                // owner that both resolve to "Battery" get keys ending in "|Battery|0" and
                // "|Battery|1".
                const int occurrence = occurrences[ownerKey + "|" + identifier]++;
                auto item = std::make_shared<BarItem>();
                item->key = BarItem::scannedKey(ownerKey, identifier, occurrence);
                item->title = std::move(title);
                item->owner = owner;
                item->bundleID = ownerKey;
                item->icon = app.icon;
                item->element = element;
                item->frame = *frame;
                items.push_back(std::move(item));
                continue;
            }
            auto children = axElements(ax, element);
            // Pushed in reverse so that the first child is popped first; occurrence numbers depend
            // on this order.
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                stack.emplace_back(std::move(*child), depth + 1);
        }
    }

    // Stable, so items with the same left edge stay in walk order.
    std::stable_sort(items.begin(), items.end(), [](const BarItemPtr& a, const BarItemPtr& b) { return a->frame.x < b->frame.x; });
    return items;
}

// Reads the frame anew, since the item may have moved since its scan, and counts any failed read
// or hit test as not visible.
bool Scanner::isPhysicallyVisible(Accessibility& ax, const BarItem& item)
{
    const std::optional<Rect> frame = axFrame(ax, item.element);
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return false;
    const double x = frame->x + frame->width / 2;
    const double y = frame->y + frame->height / 2;
    // A NaN size slips past the comparisons above and is stopped here.
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;

    const AccessibilityElement systemWide = ax.systemWideElement();
    ax.setMessagingTimeout(systemWide, axMessagingTimeout);
    const auto hit = ax.copyElementAtPosition(systemWide, static_cast<float>(x), static_cast<float>(y));
    if (!hit.ok())
        return false;
    if (*hit.value == item.element)
        return true;
    // The hit test may return a different element for the same icon, so one from the same process
    // is accepted if it has an item's role.
    const auto hitPid = ax.pid(*hit.value);
    const auto itemPid = ax.pid(item.element);
    if (!hitPid || !itemPid || *hitPid != *itemPid)
        return false;
    return hasItemRole(axText(ax, *hit.value, "AXRole").value_or(std::string()));
}

// Stricter than `isPhysicallyVisible`: the hit must be the very element scanned, and a failed hit
// test counts as undrawn. It relies on the stored frames, so it belongs right after the scan that
// produced the items.
std::set<std::string> Scanner::undrawn(Accessibility& ax, const std::vector<BarItemPtr>& items)
{
    std::set<std::string> keys;
    const AccessibilityElement systemWide = ax.systemWideElement();
    ax.setMessagingTimeout(systemWide, axMessagingTimeout);
    for (const BarItemPtr& item : items) {
        // Items without a real frame have no centre to test; left out of the result, they read as
        // drawn.
        if (item->isPlaceholder || item->isPending || item->frame.width <= 0 || item->frame.height <= 0)
            continue;
        const auto hit = ax.copyElementAtPosition(systemWide, static_cast<float>(item->frame.x + item->frame.width / 2),
                                                  static_cast<float>(item->frame.y + item->frame.height / 2));
        if (!hit.ok() || !(*hit.value == item->element))
            keys.insert(item->key);
    }
    return keys;
}

// Finds applications by process: an element inside the agent's windows that belongs to another
// process marks that process's bundle as hosted.
std::set<std::string> Scanner::hostedBundles(const Services& services)
{
    Accessibility& ax = services.accessibility;
    if (!ax.isProcessTrusted())
        return {};

    const auto running = services.workspace.runningApplications();
    std::unordered_map<int, std::string> bundleByPid;
    for (const RunningApplication& app : running)
        if (app.bundleIdentifier)
            bundleByPid[app.pid] = *app.bundleIdentifier;

    std::set<std::string> hosted;
    for (const RunningApplication& agent : running) {
        if (agent.bundleIdentifier != "com.apple.MenuBarAgent")
            continue;
        const AccessibilityElement application = ax.applicationElement(agent.pid);
        ax.setMessagingTimeout(application, axMessagingTimeout);
        const auto windows = ax.copyAttributeValue(application, "AXWindows");
        if (!windows.ok())
            continue;
        const auto* list = std::get_if<std::vector<AccessibilityElement>>(&*windows.value);
        if (!list)
            continue;

        std::vector<std::pair<AccessibilityElement, int>> stack;
        for (const AccessibilityElement& window : *list) {
            const auto frame = axFrame(ax, window);
            // Only windows up to 50 high, bar-sized ones, are searched.
            if (!frame || frame->height <= 0 || frame->height > 50)
                continue;
            for (auto& child : axElements(ax, window))
                stack.emplace_back(std::move(child), 0);
        }
        while (!stack.empty()) {
            const auto [element, depth] = std::move(stack.back());
            stack.pop_back();
            const auto pid = ax.pid(element);
            if (!pid)
                continue;
            // The agent's own elements are containers to open, down to depth 2; their children at
            // depth 3 are still checked for a foreign process but not opened if they are the
            // agent's.
            if (*pid == agent.pid) {
                if (depth <= maxAgentDepth)
                    for (auto& child : axElements(ax, element))
                        stack.emplace_back(std::move(child), depth + 1);
            } else if (const auto bundle = bundleByPid.find(*pid); bundle != bundleByPid.end()) {
                hosted.insert(bundle->second);
            }
        }
    }
    return hosted;
}

}  // namespace lilanbao
