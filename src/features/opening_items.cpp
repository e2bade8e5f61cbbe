/*
 * Opens the menu of a listed item, trying the least intrusive way first. A click goes to a rebuilt
 * copy of the menu when an anchor is given and the menu can be read; otherwise the icon itself is
 * pressed, at once if it is on screen, or after a temporary reveal or after room has been made.
 * The reveal paths run in steps across delays and completions, so each step checks again that this
 * object lives, that its reveal is still the current one and that the item may be opened. The
 * press runs in the background and returns to the main queue to touch this object.
 */
#include "features/opening_items.h"

#include "features/icons_that_do_not_fit.h"
#include "features/status_reports.h"
#include "features/temporary_reveals.h"
#include "layout/positions.h"
#include "menubar/ax_readers.h"
#include "menubar/native_menu_observation.h"
#include "menubar/scanner.h"
#include "platform/accessibility.h"
#include "platform/dispatch.h"
#include "platform/displays.h"
#include "platform/input_events.h"
#include "platform/workspace.h"
#include "settings/store.h"
#include "visibility/native_visibility.h"

#include <algorithm>
#include <cmath>

namespace lilanbao {
namespace {

constexpr double proxyMenuDelay = 0.05;
constexpr double revealSettleDelay = 0.35;
constexpr double menuClosedDelay = 0.1;
// How long after a posted click the next global click still counts as the program's own.
constexpr double syntheticClickGrace = 0.5;
// The status item strip: a centre lower than this below a display's top edge is not in it.
constexpr double menuBarStripHeight = 50;

QString quoted(const std::string& title)
{
    return QStringLiteral("“") + QString::fromStdString(title) + QStringLiteral("”");
}

// The centre of a status item, when it is a plausible icon inside some display's menu bar strip.
std::optional<Point> clickablePoint(Accessibility& accessibility, Displays& displays, const AccessibilityElement& element)
{
    const auto frame = axFrame(accessibility, element);
    // The bounds are exclusive, so a width of 2 is refused and 3 passes. The tests are negated as
    // a whole so that a NaN size, which fails every comparison, is refused too.
    if (!frame || !(frame->width > 2 && frame->width < 400) || !(frame->height > 5 && frame->height < 50))
        return std::nullopt;
    const Point centre{frame->x + frame->width / 2, frame->y + frame->height / 2};
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y))
        return std::nullopt;
    // The strip is measured from each display's own top edge: with a top at -1080, centres from
    // -1080 up to but not including -1030 qualify, so a display placed above the main one works as
    // well.
    for (const Display& display : displays.activeDisplays()) {
        const Rect& bounds = display.bounds;
        if (bounds.contains(centre) && bounds.y <= centre.y && centre.y < bounds.y + menuBarStripHeight)
            return centre;
    }
    return std::nullopt;
}

// Both the press and the menu request must fail in one of these two ways before a click is posted;
// other errors are reported to the person instead.
bool allowsSyntheticClick(AXError error)
{
    return error == AXError::cannotComplete || error == AXError::actionUnsupported;
}

}  // namespace

OpeningItems::OpeningItems(Services services, Consequences consequences)
    : services_(services)
    , consequences_(std::move(consequences))
    , accessibleMenuProxy_(services.accessibility)
{
}

// Callers ask this again after each wait, because the settings can change while a menu is being
// prepared or the bar is settling.
bool OpeningItems::canOpen(const BarItem& item) const
{
    const Settings& settings = services_.store.value();
    return !item.isPending && !isExcluded(settings, item.bundleID)
        && section(settings, item.bundleID, std::string_view(item.key)) != positionHidden;
}

bool OpeningItems::takeOwnClick(double now)
{
    if (now >= ownClickDeadline_)
        return false;
    // No finite time lies before minus infinity, so the grace covers one click: with a deadline of
    // 10.5, a click at 10.2 is taken and a second one at 10.3 is not.
    ownClickDeadline_ = -std::numeric_limits<double>::infinity();
    return true;
}

void OpeningItems::activate(const BarItemPtr& item, const std::optional<PopupAnchor>& anchor)
{
    if (!item || !canOpen(*item))
        return;
    // Without the permission the click ends here; it is not kept for later, so the person clicks
    // again after granting it.
    if (!services_.accessibility.isProcessTrustedWithPrompt())
        return;
    // A placeholder, a call without an anchor and an application marked as native only skip the
    // rebuilt menu and go straight to the icon.
    if (!item->isPlaceholder && anchor && !usesNativeMenuOnly(item->bundleID)) {
        services_.dispatch.after(proxyMenuDelay, [this, life = life_.watch(), item, anchor = *anchor] {
            if (life.alive())
                showProxyMenu(item, anchor);
        });
        return;
    }
    activateNative(item, anchor);
}

void OpeningItems::showProxyMenu(const BarItemPtr& item, const PopupAnchor& anchor)
{
    if (!canOpen(*item))
        return;
    accessibleMenuProxy_.reset();
    const BarItemPtr live = liveItem(item);
    // This is a reference into one of the two items, so the local `live` has to stay in scope for
    // as long as the element is used.
    const AccessibilityElement& element = live ? live->element : item->element;
    services_.accessibility.setMessagingTimeout(element, axMessagingTimeout);
    const auto menuElement = accessibleMenuProxy_.menuElement(element, 0);
    const auto menu = menuElement ? accessibleMenuProxy_.buildMenu(*menuElement, 0) : std::nullopt;
    // An unreadable menu and an empty one are treated alike: showing an empty copy would be a dead
    // end, so the application's own menu is opened.
    if (!menu || menu->items.empty()) {
        activateNative(item, anchor);
        return;
    }

    services_.workspace.activateSelf();
    // The presenter returns only once the menu has closed, and this object may be gone by then.
    // The watch is taken beforehand so that no member is touched after such a return.
    const Liveness::Watch life = life_.watch();
    const std::optional<int> chosen = localMenuPresenter_ ? localMenuPresenter_(*menu, anchor.menuPoint) : std::nullopt;
    if (!life.alive())
        return;
    // The chosen tag refers to the actions of the menu just built, so it is carried out before
    // they are cleared.
    if (chosen)
        accessibleMenuProxy_.choose(*chosen);
    accessibleMenuProxy_.clearActions();

    if (accessibleMenuProxy_.selectionFailed()) {
        services_.status.setMessage(QStringLiteral("菜单项目无法直接操作，正在打开原菜单"));
        activateNative(item, anchor);
    } else {
        services_.status.setMessage(QStringLiteral("已在收纳区打开") + quoted(item->title) + QStringLiteral("菜单"));
    }
}

void OpeningItems::activateNative(const BarItemPtr& item, const std::optional<PopupAnchor>&)
{
    if (!item || !canOpen(*item))
        return;
    const std::set<std::string>& hidden = services_.visibility.hiddenBundles();
    // An icon can be missing from the screen for two reasons. A switched-off application needs its
    // reveal first, so the path that makes room is taken only when the application is not switched
    // off.
    if (services_.iconsThatDoNotFit.contains(*item) && !hidden.contains(item->bundleID)) {
        openWithRoom(item);
        return;
    }
    if (!hidden.contains(item->bundleID)) {
        // The fresh item is preferred because its element may have been replaced; the listed one
        // is the fallback when the scan finds no match.
        const BarItemPtr live = liveItem(item);
        activateVisible(live ? live : item);
        return;
    }

    // The empty set means that no room has been made yet, which the later press looks at. The
    // returned ID ties the delayed steps to this reveal: once another one is current, they stop
    // without touching it.
    const std::string revealID = services_.reveals.revealOne(item->bundleID, {});
    services_.status.setMessage(QStringLiteral("正在打开") + quoted(item->title) + QStringLiteral("…"));

    consequences_.applySwitches([this, life = life_.watch(), item, revealID](bool ok) {
        if (!life.alive() || !services_.reveals.isCurrent(revealID) || !canOpen(*item))
            return;
        // Another application that cannot be collected fails the apply too; only a clicked
        // icon that was not let back ends the reveal.
        if (!ok && services_.visibility.hiddenBundles().contains(item->bundleID)) {
            services_.reveals.finishTemporaryReveal();
            return;
        }
        pressWhenSettled(item, revealID);
    });
}

void OpeningItems::openWithRoom(const BarItemPtr& item)
{
    const Scanner::Services scanning{services_.accessibility, services_.workspace, services_.systemInfo};
    // The whole bar is scanned, not just this application, because choosing what to switch off
    // depends on the other icons too.
    const std::vector<BarItemPtr> bar = Scanner::scan(scanning);
    const auto found = std::find_if(bar.begin(), bar.end(), [&](const BarItemPtr& other) { return other->key == item->key; });
    const BarItemPtr current = found != bar.end() ? *found : item;
    // The list of icons that do not fit may lag behind the bar, so an icon that is on screen by
    // now is pressed without disturbing other applications.
    if (services_.iconsThatDoNotFit.onScreen(*current)) {
        activateVisible(current);
        return;
    }
    std::set<std::string> room = services_.iconsThatDoNotFit.roomFor(*current, bar);
    // Returning before `revealOne` leaves no reveal behind that would need ending.
    if (room.empty()) {
        services_.status.setMessage(quoted(item->title) + QStringLiteral("在菜单栏放不下，也无法腾出位置"));
        return;
    }

    const std::string revealID = services_.reveals.revealOne(item->bundleID, std::move(room));
    services_.status.setMessage(QStringLiteral("正在为") + quoted(item->title) + QStringLiteral("腾出位置…"));

    consequences_.applySwitches([this, life = life_.watch(), item, revealID](bool ok) {
        if (!life.alive() || !services_.reveals.isCurrent(revealID) || !canOpen(*item))
            return;
        // Any failure ends the reveal here, unlike for a collected icon, because the room depends
        // on the other applications having been switched off.
        if (!ok) {
            services_.reveals.finishTemporaryReveal();
            return;
        }
        pressWhenSettled(item, revealID);
    });
}

// The icon is pressed once the menu bar has settled after the switches changed.
void OpeningItems::pressWhenSettled(const BarItemPtr& item, const std::string& revealID)
{
    services_.dispatch.after(revealSettleDelay, [this, life = life_.watch(), item, revealID] {
        if (life.alive() && services_.reveals.isCurrent(revealID) && canOpen(*item))
            pressRevealedItem(item, revealID);
    });
}

BarItemPtr OpeningItems::liveItem(const BarItemPtr& item) const
{
    const Scanner::Services scanning{services_.accessibility, services_.workspace, services_.systemInfo};
    // The matches go from strict to loose: the same key, then the same title within the
    // application, then the only icon it has. With two icons and neither key nor title matching,
    // the result is null rather than a guess between them.
    const std::vector<BarItemPtr> scanned = Scanner::scan(scanning, item->bundleID);
    const auto find = [&](auto matches) -> BarItemPtr {
        const auto found = std::find_if(scanned.begin(), scanned.end(), matches);
        return found != scanned.end() ? *found : nullptr;
    };
    BarItemPtr target = find([&](const BarItemPtr& candidate) { return candidate->key == item->key; });
    if (!target)
        target =
            find([&](const BarItemPtr& candidate) { return candidate->bundleID == item->bundleID && candidate->title == item->title; });
    if (!target && scanned.size() == 1)
        target = scanned.front();
    return target;
}

void OpeningItems::pressRevealedItem(const BarItemPtr& item, const std::string& revealID)
{
    const BarItemPtr target = liveItem(item);
    if (!target) {
        // The icon stays revealed until the timer ends the reveal, so the user can click it.
        services_.status.setMessage(QStringLiteral("已显示项目，请在菜单栏中点击") + quoted(item->title));
        return;
    }
    // A revealed icon joins the bar at its left end, where a full bar has no room for it: room
    // is made once, and the press comes when the bar has settled again.
    const auto& reveal = services_.reveals.state().temporary();
    // An empty room set marks the first pass. After room has been made, the second pass through
    // this method skips the branch, which keeps the two methods from calling each other without
    // end.
    if (reveal && reveal->room.empty() && !services_.iconsThatDoNotFit.onScreen(*target)) {
        const Scanner::Services scanning{services_.accessibility, services_.workspace, services_.systemInfo};
        const std::set<std::string> room = services_.iconsThatDoNotFit.roomFor(*target, Scanner::scan(scanning));
        // When no room can be found, the code falls through and still tries the press, since an
        // accessibility action may work on an icon that is not visible.
        if (!room.empty()) {
            services_.reveals.makeRoom(room);
            // The outcome is ignored on purpose: the icon is already let back, so the press is
            // worth trying even if some application could not be switched off.
            consequences_.applySwitches([this, life = life_.watch(), item, revealID](bool) {
                if (life.alive())
                    pressWhenSettled(item, revealID);
            });
            return;
        }
    }

    Dispatch& dispatch = services_.dispatch;
    // The observation starts before the press so that a menu that opens and closes quickly is not
    // missed. The dispatch queue is captured by reference because the callback can arrive after
    // this object is gone, when reading it through `services_` would be invalid.
    services_.reveals.watch(
        NativeMenuObservation::make(services_.accessibility, *target, [this, life = life_.watch(), &dispatch, revealID] {
            dispatch.after(menuClosedDelay, [this, life, revealID] {
                if (life.alive() && services_.reveals.isCurrent(revealID))
                    services_.reveals.finishTemporaryReveal();
            });
        }));
    activateVisible(target);
}

void OpeningItems::activateVisible(const BarItemPtr& item)
{
    if (!item)
        return;
    // The presses may wait on the other application, so they run off the main thread; this
    // object is touched only from blocks sent back to the main queue.
    Dispatch& dispatch = services_.dispatch;
    // The services are bound to locals here on the calling thread, so the background block can use
    // them without reading `services_` from an object that may have been destroyed.
    Accessibility& accessibility = services_.accessibility;
    Displays& displays = services_.displays;
    InputEvents& inputEvents = services_.inputEvents;
    dispatch.background(QueuePriority::userInitiated, [=, this, life = life_.watch(), &dispatch, &accessibility, &displays, &inputEvents] {
        const auto say = [this, &dispatch, life](QString text) {
            dispatch.async([this, life, text = std::move(text)] {
                if (life.alive())
                    services_.status.setMessage(text);
            });
        };
        const QString title = QString::fromStdString(item->title);

        // The result code alone does not decide: an application busy tracking its menu can answer
        // `cannotComplete` although the menu is open, so a child with the role AXMenu counts as
        // success as well.
        const AXError press = accessibility.performAction(item->element, "AXPress");
        const auto children = axElements(accessibility, item->element);
        const bool menuOpen = std::any_of(children.begin(), children.end(), [&](const AccessibilityElement& child) {
            return axText(accessibility, child, "AXRole") == "AXMenu";
        });
        if (menuOpen || press == AXError::success) {
            say(QStringLiteral("已发送打开请求：") + title);
            return;
        }
        // Tried only when the press failed and left no menu, so that an open menu is not asked for
        // a second time.
        const AXError show = accessibility.performAction(item->element, "AXShowMenu");
        if (show == AXError::success) {
            say(QStringLiteral("已请求显示菜单：") + title);
            return;
        }
        if (allowsSyntheticClick(press) && allowsSyntheticClick(show)) {
            if (const auto point = clickablePoint(accessibility, displays, item->element)) {
                // The dismiss monitor must see the deadline before it sees the click, so both
                // happen in one main-queue block.
                dispatch.async([this, life, &dispatch, &inputEvents, point = *point, title] {
                    if (!life.alive())
                        return;
                    // Posted at uptime 10.0, the click is covered until just before 10.5.
                    ownClickDeadline_ = dispatch.uptime() + syntheticClickGrace;
                    inputEvents.postLeftClick(point);
                    services_.status.setMessage(QStringLiteral("已点击菜单栏中的“") + title + QStringLiteral("”"));
                });
                return;
            }
        }
        // Reached when either error rules out a click or when no clickable point was found. The
        // two numbers are the raw results of the press and of the menu request, in that order.
        say(QStringLiteral("“") + title + QStringLiteral("”暂时无法打开（") + QString::number(static_cast<int>(press))
            + QStringLiteral(" / ") + QString::number(static_cast<int>(show)) + QStringLiteral("）"));
    });
}

}  // namespace lilanbao
