/*
 * Works out which icons set to stay visible are not being drawn in the menu bar, and keeps them as
 * a list the rest of the program can show or act on. Recounts go through update, which takes the
 * drawn state from the last scan or from a newer look that lookAgain made at the same scan. Calls
 * to moving and settled bracket a change of the bar, and together they decide which scans update
 * may believe. In contrast, roomFor and collect make their own hit tests when called, because
 * their answers lead to applications being switched off or positions being saved.
 */
#include "features/icons_that_do_not_fit.h"

#include "features/status_reports.h"
#include "layout/added_applications.h"
#include "layout/concealment.h"
#include "layout/positions.h"
#include "menubar/ax_readers.h"
#include "menubar/scanner.h"
#include "platform/accessibility.h"
#include "platform/dispatch.h"
#include "platform/system_info.h"
#include "platform/workspace.h"
#include "settings/store.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace lilanbao {
namespace {

// An item without a real frame has no centre to hit-test and no width to count, so counts and
// roomFor both skip it.
bool live(const BarItem& item)
{
    return !item.isPlaceholder && !item.isPending && item.frame.width > 0 && item.frame.height > 0;
}

}  // namespace

IconsThatDoNotFit::IconsThatDoNotFit(Services services, Questions questions, Consequences consequences)
    : services_(services)
    , questions_(std::move(questions))
    , consequences_(std::move(consequences))
{
}

void IconsThatDoNotFit::start()
{
    // The icons stay where they are; only what the front application's menus cover changes.
    frontObserver_ = services_.workspace.observeFrontApplication([this, life = life_.watch()] {
        // The watch turns a notification that arrives after this object has gone into a no-op.
        if (life.alive())
            lookAgain();
    });
}

// Ends the observation only: a look already under way still delivers its result while this object
// lives.
void IconsThatDoNotFit::stop()
{
    frontObserver_.reset();
}

bool IconsThatDoNotFit::onScreen(const BarItem& item) const
{
    Accessibility& ax = services_.accessibility;
    const AccessibilityElement systemWide = ax.systemWideElement();
    ax.setMessagingTimeout(systemWide, axMessagingTimeout);
    const auto hit = ax.copyElementAtPosition(systemWide, static_cast<float>(item.frame.x + item.frame.width / 2),
                                              static_cast<float>(item.frame.y + item.frame.height / 2));
    // A failed or timed-out hit test counts as off screen, just like finding another element. A
    // frame at x 100, y 0, 24 wide and 22 high is tested at (112, 11).
    return hit.ok() && *hit.value == item.element;
}

void IconsThatDoNotFit::update()
{
    // While room is made or icons are revealed the bar is not as the user set it.
    if (!questions_.barAsSet())
        return;
    std::vector<BarItemPtr> overflow;
    const ScanSnapshot& scan = services_.scan;
    // When either condition fails, the overflow stays empty and the list is cleared rather than
    // left with old entries.
    if (moving_ == 0 && scan.generation() > staleThrough_) {
        // A look replaces the scan's own hit tests only while the generations match, so the next
        // scan makes it obsolete without any reset.
        const bool lookedSince = lookedAt_ == scan.generation();
        for (const BarItemPtr& item : scan.items()) {
            const bool drawn = lookedSince ? !undrawnSince_.contains(item->key) : scan.drawn(*item);
            if (!drawn && counts(*item))
                overflow.push_back(item);
        }
    }
    replaceIcons(std::move(overflow));
}

bool IconsThatDoNotFit::counts(const BarItem& item) const
{
    const Settings& settings = services_.store.value();
    return live(item) && item.bundleID != services_.systemInfo.ownBundleIdentifier().value_or("") && !isExcluded(settings, item.bundleID)
        && section(settings, item.bundleID, std::string_view(item.key)) == positionShown;
}

void IconsThatDoNotFit::lookAgain()
{
    const std::int64_t generation = services_.scan.generation();
    // The background block touches only the port (which outlives this feature) and copies.
    Accessibility& accessibility = services_.accessibility;
    Dispatch& dispatch = services_.dispatch;
    dispatch.background(QueuePriority::userInitiated,
                        [this, life = life_.watch(), &accessibility, &dispatch, generation, items = services_.scan.items()] {
                            std::set<std::string> undrawn = Scanner::undrawn(accessibility, items);
                            dispatch.async([this, life, generation, undrawn = std::move(undrawn)]() mutable {
                                // A scan that ended meanwhile looked for itself.
                                if (!life.alive() || services_.scan.generation() != generation)
                                    return;
                                // Stored before update, which reads both. If icons are moving,
                                // update ignores the look for now, but it stays usable for a later
                                // call at the same generation.
                                lookedAt_ = generation;
                                undrawnSince_ = std::move(undrawn);
                                update();
                            });
                        });
}

void IconsThatDoNotFit::replaceIcons(std::vector<BarItemPtr> icons)
{
    const auto keys = [](const std::vector<BarItemPtr>& list) {
        std::vector<std::string> result;
        for (const BarItemPtr& item : list)
            result.push_back(item->key);
        return result;
    };
    // Compares keys and their order only, so a changed frame or title alone notifies nobody.
    if (keys(icons) == keys(icons_))
        return;
    icons_ = std::move(icons);
    consequences_.changed();
}

void IconsThatDoNotFit::moving(Mover mover)
{
    // One bit per mover lets the two overlap: with both under way the value is 3, and when the
    // switches settle it becomes 2, which still blocks counting.
    moving_ |= static_cast<unsigned>(mover);
    if (questions_.barAsSet())
        replaceIcons({});
}

void IconsThatDoNotFit::settled(Mover mover, bool moved)
{
    if ((moving_ & static_cast<unsigned>(mover)) == 0 && !moved)
        return;
    moving_ &= ~static_cast<unsigned>(mover);
    // If scan 12 is the newest started, scans through 12 are refused, even one still running, and
    // 13 is the first to count. The list is not recounted here; that waits for update after such a
    // scan.
    if (moved)
        staleThrough_ = std::max(staleThrough_, questions_.latestScan());
    else
        update();
}

bool IconsThatDoNotFit::contains(const BarItem& item) const
{
    return std::any_of(icons_.begin(), icons_.end(), [&](const BarItemPtr& other) { return other->key == item.key; });
}

// The icons right of `item` go, and it moves right by their widths. It is on screen once it stands where
// the leftmost icon on screen stands now, so that is the distance to cover; the widest go first,
// which needs the fewest. Empty when no such set exists.
std::set<std::string> IconsThatDoNotFit::roomFor(const BarItem& item, const std::vector<BarItemPtr>& bar) const
{
    const Settings& settings = services_.store.value();
    const std::string own = services_.systemInfo.ownBundleIdentifier().value_or("");
    std::optional<double> leftmostOnScreen;
    // Summed per application, because switching one off removes all its icons together.
    std::map<std::string, double> widthRightOf;  // by application
    for (const BarItemPtr& other : bar) {
        if (!live(*other) || other->key == item.key)
            continue;
        // Tested before the filter below, so icons that cannot be switched off still help to find
        // the left edge of what is drawn.
        const bool shown = onScreen(*other);
        if (shown)
            leftmostOnScreen = std::min(leftmostOnScreen.value_or(other->frame.x), other->frame.x);
        // The item's own application is left out, since switching it off would remove the item as
        // well.
        if (other->frame.x > item.frame.x && other->bundleID != item.bundleID && other->bundleID != own
            && !isExcluded(settings, other->bundleID) && questions_.canManage(other->bundleID))
            widthRightOf[other->bundleID] += other->frame.width;
    }
    if (!leftmostOnScreen)
        return {};
    // With the item at 700 and the leftmost drawn icon at 760, 60 points are needed. Widths of 40,
    // 30 and 24 give 60 - 40 - 30 = -10, so the first two go.
    double needed = *leftmostOnScreen - item.frame.x;
    std::vector<std::pair<double, std::string>> candidates;
    for (const auto& [bundle, width] : widthRightOf)
        candidates.emplace_back(width, bundle);
    // Equal widths are ordered by bundle ID, which keeps the choice the same from call to call.
    std::sort(candidates.begin(), candidates.end(), std::greater<>());
    std::set<std::string> room;
    for (const auto& [width, bundle] : candidates) {
        if (needed <= 0)
            break;
        room.insert(bundle);
        needed -= width;
    }
    // Also empty when the distance was zero or negative from the start, as nothing has to go.
    return needed <= 0 ? room : std::set<std::string>{};
}

void IconsThatDoNotFit::collect()
{
    // Looked at again: the bar may have changed since the list was drawn.
    std::vector<BarItemPtr> moved;
    if (moving_ == 0 && questions_.barAsSet())
        std::copy_if(icons_.begin(), icons_.end(), std::back_inserter(moved), [this](const BarItemPtr& item) { return !onScreen(*item); });
    if (moved.empty()) {
        update();
        services_.status.setMessage(QStringLiteral("显示的图标都已放得下，未收纳任何图标"));
        return;
    }
    const bool saved = services_.store.update([&](Settings& settings) {
        for (const BarItemPtr& item : moved) {
            // Stored under the application, so two icons of one application write the same entry,
            // while the final message counts icons.
            activeProfile(settings).sections[item->bundleID] = std::string(positionCollected);
            markKnown(settings, {groupKey(settings, item->bundleID)});
        }
    });
    // On failure the list stays as it was and collected is not called.
    if (!saved) {
        services_.status.setMessage(QStringLiteral("配置保存失败，请检查磁盘权限"));
        return;
    }
    // Cleared directly rather than through replaceIcons, so only collected is called, not changed
    // as well.
    icons_.clear();
    consequences_.collected();
    services_.status.setMessage(QString::number(moved.size()) + QStringLiteral(" 个放不下的图标已收纳，可在列表中改回"));
}

}  // namespace lilanbao
