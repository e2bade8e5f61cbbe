// Icons set to 显示 that the menu bar has no room for: behind the front application's menus or
// in a display's camera housing. The drawer lists them, opens them by making room for a while,
// and the settings window offers to collect them.
#include "controller/app_controller.h"

#include "layout/added_applications.h"
#include "layout/concealment.h"
#include "layout/positions.h"
#include "menubar/ax_readers.h"
#include "menubar/scanner.h"
#include "platform/accessibility.h"

#include <algorithm>
#include <map>

namespace lilanbao {
namespace {

bool live(const BarItem& item)
{
    return !item.isPlaceholder && !item.isPending && item.frame.width > 0 && item.frame.height > 0;
}

}  // namespace

// The system draws an icon where the hit test at its centre finds it; an icon behind the front
// application's menus finds those, one in the camera housing finds nothing.
bool AppController::onScreen(const BarItem& item) const
{
    Accessibility& ax = platform_.accessibility;
    const AccessibilityElement systemWide = ax.systemWideElement();
    ax.setMessagingTimeout(systemWide, axMessagingTimeout);
    const auto hit = ax.copyElementAtPosition(systemWide, static_cast<float>(item.frame.x + item.frame.width / 2),
                                              static_cast<float>(item.frame.y + item.frame.height / 2));
    return hit.ok() && *hit.value == item.element;
}

void AppController::updateOverflow()
{
    // While room is made or icons are revealed the bar is not as the user set it.
    if (reveal_.active() || !accessibilityTrusted())
        return;
    const Settings& settings = store_.value();
    const std::string own = platform_.systemInfo.ownBundleIdentifier().value_or("");
    std::vector<BarItemPtr> overflow;
    for (const BarItemPtr& item : items_)
        if (live(*item) && item->bundleID != own && !isExcluded(settings, item->bundleID)
            && section(settings, item->bundleID, std::string_view(item->key)) == positionShown && !onScreen(*item))
            overflow.push_back(item);
    const auto keys = [](const std::vector<BarItemPtr>& list) {
        std::vector<std::string> result;
        for (const BarItemPtr& item : list)
            result.push_back(item->key);
        return result;
    };
    if (keys(overflow) == keys(overflow_))
        return;
    overflow_ = std::move(overflow);
    updatePanel();
    if (window_)
        updateVisibilityMessage();
}

bool AppController::isOverflowing(const BarItem& item) const
{
    return std::any_of(overflow_.begin(), overflow_.end(), [&](const BarItemPtr& other) { return other->key == item.key; });
}

// The fewest shown applications whose icons, switched off, move `item` onto the screen: the
// icons right of it go, and it moves right by their widths. It is on screen once it stands where
// the leftmost icon on screen stands now, so that is the distance to cover; the widest go first,
// which needs the fewest. Empty when no such set exists.
std::set<std::string> AppController::roomFor(const BarItem& item, const std::vector<BarItemPtr>& bar) const
{
    const Settings& settings = store_.value();
    const std::string own = platform_.systemInfo.ownBundleIdentifier().value_or("");
    std::optional<double> leftmostOnScreen;
    std::map<std::string, double> widthRightOf;  // by application
    for (const BarItemPtr& other : bar) {
        if (!live(*other) || other->key == item.key)
            continue;
        const bool shown = onScreen(*other);
        if (shown)
            leftmostOnScreen = std::min(leftmostOnScreen.value_or(other->frame.x), other->frame.x);
        if (other->frame.x > item.frame.x && other->bundleID != item.bundleID && other->bundleID != own
            && !isExcluded(settings, other->bundleID) && visibility_.canManage(other->bundleID))
            widthRightOf[other->bundleID] += other->frame.width;
    }
    if (!leftmostOnScreen)
        return {};
    double needed = *leftmostOnScreen - item.frame.x;
    std::vector<std::pair<double, std::string>> candidates;
    for (const auto& [bundle, width] : widthRightOf)
        candidates.emplace_back(width, bundle);
    std::sort(candidates.begin(), candidates.end(), std::greater<>());
    std::set<std::string> room;
    for (const auto& [width, bundle] : candidates) {
        if (needed <= 0)
            break;
        room.insert(bundle);
        needed -= width;
    }
    return needed <= 0 ? room : std::set<std::string>{};
}

void AppController::collectOverflow()
{
    if (overflow_.empty())
        return;
    const std::vector<BarItemPtr> moved = overflow_;
    const bool saved = store_.update([&](Settings& settings) {
        for (const BarItemPtr& item : moved) {
            activeProfile(settings).sections[item->bundleID] = std::string(positionCollected);
            markKnown(settings, {groupKey(settings, item->bundleID)});
        }
    });
    if (!saved) {
        status_.setMessage(QStringLiteral("配置保存失败，请检查磁盘权限"));
        return;
    }
    overflow_.clear();
    updateFilter();
    updatePanel();
    applyNativeVisibility();
    status_.setMessage(QString::number(moved.size()) + QStringLiteral(" 个放不下的图标已收纳，可在列表中改回"));
}

}  // namespace lilanbao
