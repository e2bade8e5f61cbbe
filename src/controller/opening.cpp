// Opening a collected item's menu: a rebuilt copy at the drawer, else its own menu through a
// temporary reveal or a press on the visible icon.
#include "controller/app_controller.h"

#include "layout/positions.h"
#include "menubar/ax_readers.h"
#include "menubar/scanner.h"
#include "platform/accessibility.h"
#include "platform/dispatch.h"
#include "platform/displays.h"
#include "platform/input_events.h"
#include "platform/workspace.h"

#include <cmath>

namespace lilanbao {
namespace {

// Seconds, like the three delays below. This one separates the click that reaches activate from
// the scan and menu read in showProxyMenu.
constexpr double proxyMenuDelay = 0.05;
constexpr double revealSettleDelay = 0.35;
constexpr double menuClosedDelay = 0.1;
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
    // The comparisons are strict and negated as a whole, so a NaN width or height fails them and
    // is refused along with sizes out of range.
    const auto frame = axFrame(accessibility, element);
    if (!frame || !(frame->width > 2 && frame->width < 400) || !(frame->height > 5 && frame->height < 50))
        return std::nullopt;
    // A frame at x 1000, y 0, sized 30 by 24, gives the centre (1015, 12), which is the point that
    // gets clicked.
    const Point centre{frame->x + frame->width / 2, frame->y + frame->height / 2};
    // The size test says nothing about the origin, so an infinite or NaN x or y is caught here.
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y))
        return std::nullopt;
    for (const Display& display : displays.activeDisplays()) {
        const Rect& bounds = display.bounds;
        // On a display whose top edge is y = 0, a centre at y = 12 passes and one at y = 50 does
        // not. Bounds are per display, so a second display is measured from its own top edge.
        if (bounds.contains(centre) && bounds.y <= centre.y && centre.y < bounds.y + menuBarStripHeight)
            return centre;
    }
    return std::nullopt;
}

// These two errors leave it open whether a click would work. Other codes, success included, give
// false, and activateVisible asks this about both of its attempts before it posts a click.
bool allowsSyntheticClick(AXError error)
{
    return error == AXError::cannotComplete || error == AXError::actionUnsupported;
}

}  // namespace

// Asked again after each delay or callback on the way to a press, because the settings can change
// while an opening is pending.
bool AppController::canOpen(const BarItem& item) const
{
    const Settings& settings = store_.value();
    return !item.isPending && !isExcluded(settings, item.bundleID)
        && section(settings, item.bundleID, std::string_view(item.key)) != positionHidden;
}

bool AppController::isCurrentReveal(const std::string& id) const
{
    return reveal_.isCurrent(id);
}

void AppController::activate(const BarItemPtr& item, const std::optional<PopupAnchor>& anchor)
{
    if (!item || !canOpen(*item))
        return;
    if (!platform_.accessibility.isProcessTrustedWithPrompt())
        return;
    // A placeholder carries an application or system-wide element instead of a status item's, so
    // there is no menu to copy from it; it goes to activateNative, as does a call without an
    // anchor.
    if (!item->isPlaceholder && anchor && !usesNativeMenuOnly(item->bundleID)) {
        QPointer<AppController> self(this);
        // The block runs after this call has returned, so the anchor is copied out of the caller's
        // optional and the item is kept alive by its shared pointer.
        platform_.dispatch.after(proxyMenuDelay, [self, item, anchor = *anchor] {
            if (self)
                self->showProxyMenu(item, anchor);
        });
        return;
    }
    activateNative(item, anchor);
}

void AppController::showProxyMenu(const BarItemPtr& item, const PopupAnchor& anchor)
{
    if (!canOpen(*item))
        return;
    // One proxy member serves all openings, so it is reset before this item's menu is read into
    // it.
    accessibleMenuProxy_.reset();
    // The stored element may date from an earlier scan. A fresh one is preferred, and the stored
    // one is used when liveItem finds no match.
    const BarItemPtr live = liveItem(item);
    const AccessibilityElement& element = live ? live->element : item->element;
    platform_.accessibility.setMessagingTimeout(element, axMessagingTimeout);
    const auto menuElement = accessibleMenuProxy_.menuElement(element, 0);
    const auto menu = menuElement ? accessibleMenuProxy_.buildMenu(*menuElement, 0) : std::nullopt;
    // No menu element, a menu that could not be built and an empty menu are treated alike: the
    // item's own menu is opened instead.
    if (!menu || menu->items.empty()) {
        activateNative(item, anchor);
        return;
    }

    platform_.workspace.activateSelf();
    // The controller may be destroyed while the presenter runs, so the guard is taken before the
    // call and tested before a member is touched again.
    QPointer<AppController> self(this);
    const std::optional<int> chosen = localMenuPresenter_ ? localMenuPresenter_(*menu, anchor.menuPoint) : std::nullopt;
    if (!self)
        return;
    // The chosen action has to run before clearActions, and the outcome is read afterwards through
    // selectionFailed. Without a presenter there is no choice and nothing runs.
    if (chosen)
        accessibleMenuProxy_.choose(*chosen);
    accessibleMenuProxy_.clearActions();

    if (accessibleMenuProxy_.selectionFailed()) {
        status_.setMessage(QStringLiteral("菜单项目无法直接操作，正在打开原菜单"));
        activateNative(item, anchor);
    } else {
        status_.setMessage(QStringLiteral("已在收纳区打开") + quoted(item->title) + QStringLiteral("菜单"));
    }
}

// Picks one of three routes: a shown icon that does not fit goes to openWithRoom, another visible
// icon is pressed at once, and an icon whose application is switched off is revealed first and
// pressed from the callback.
void AppController::activateNative(const BarItemPtr& item, const std::optional<PopupAnchor>&)
{
    if (!item || !canOpen(*item))
        return;
    if (features_->iconsThatDoNotFit.contains(*item) && !visibility_.hiddenBundles().contains(item->bundleID)) {
        openWithRoom(item);
        return;
    }
    if (!visibility_.hiddenBundles().contains(item->bundleID)) {
        const BarItemPtr live = liveItem(item);
        activateVisible(live ? live : item);
        return;
    }

    // The reveal is recorded before applyNativeVisibility is called, and its ID travels with the
    // callbacks so that one belonging to a replaced reveal stops at isCurrentReveal.
    const std::string revealID = startSingleReveal(item->bundleID, {});
    status_.setMessage(QStringLiteral("正在打开") + quoted(item->title) + QStringLiteral("…"));

    QPointer<AppController> self(this);
    applyNativeVisibility([self, item, revealID](bool ok) {
        if (!self || !self->isCurrentReveal(revealID) || !self->canOpen(*item))
            return;
        // Another application that cannot be collected fails the apply too; only a clicked
        // icon that was not let back ends the reveal.
        if (!ok && self->visibility_.hiddenBundles().contains(item->bundleID)) {
            self->finishTemporaryReveal();
            return;
        }
        self->pressWhenSettled(item, revealID);
    });
}

void AppController::openWithRoom(const BarItemPtr& item)
{
    const Scanner::Services services{platform_.accessibility, platform_.workspace, platform_.systemInfo};
    // The whole bar is scanned, not just this application, because roomFor weighs the item against
    // its neighbours.
    const std::vector<BarItemPtr> bar = Scanner::scan(services);
    const auto found = std::find_if(bar.begin(), bar.end(), [&](const BarItemPtr& other) { return other->key == item->key; });
    const BarItemPtr current = found != bar.end() ? *found : item;
    // The overflow list can be older than this scan. If the icon is on screen by now, it is
    // pressed without moving anything.
    if (features_->iconsThatDoNotFit.onScreen(*current)) {
        activateVisible(current);
        return;
    }
    std::set<std::string> room = features_->iconsThatDoNotFit.roomFor(*current, bar);
    if (room.empty()) {
        status_.setMessage(quoted(item->title) + QStringLiteral("在菜单栏放不下，也无法腾出位置"));
        return;
    }

    const std::string revealID = startSingleReveal(item->bundleID, std::move(room));
    status_.setMessage(QStringLiteral("正在为") + quoted(item->title) + QStringLiteral("腾出位置…"));

    QPointer<AppController> self(this);
    applyNativeVisibility([self, item, revealID](bool ok) {
        if (!self || !self->isCurrentReveal(revealID) || !self->canOpen(*item))
            return;
        // Unlike in activateNative, any failed apply ends the reveal here, whichever application
        // caused it.
        if (!ok) {
            self->finishTemporaryReveal();
            return;
        }
        self->pressWhenSettled(item, revealID);
    });
}

std::string AppController::startSingleReveal(const std::string& bundleID, std::set<std::string> room)
{
    const std::string revealID = reveal_.revealOne(bundleID, std::move(room)).id;
    // A reveal that replaces a running one reuses the hold already taken, while the rehide timer
    // is started anew for each reveal.
    if (!revealHold_.held())
        revealHold_ = interactions_.hold(Interactions::Kind::reveal);
    startRehideTimer(revealLifetime);
    return revealID;
}

// The icon is pressed once the menu bar has settled after the switches changed.
void AppController::pressWhenSettled(const BarItemPtr& item, const std::string& revealID)
{
    QPointer<AppController> self(this);
    platform_.dispatch.after(revealSettleDelay, [self, item, revealID] {
        if (self && self->isCurrentReveal(revealID) && self->canOpen(*item))
            self->pressRevealedItem(item, revealID);
    });
}

// Finds the item in a fresh scan of its application by trying ever looser matches: the key, then
// bundle and title, then a sole icon. Returns null when none fits, and callers decide what to fall
// back on.
BarItemPtr AppController::liveItem(const BarItemPtr& item) const
{
    const Scanner::Services services{platform_.accessibility, platform_.workspace, platform_.systemInfo};
    const std::vector<BarItemPtr> scanned = Scanner::scan(services, item->bundleID);
    const auto find = [&](auto matches) -> BarItemPtr {
        const auto found = std::find_if(scanned.begin(), scanned.end(), matches);
        return found != scanned.end() ? *found : nullptr;
    };
    BarItemPtr target = find([&](const BarItemPtr& candidate) { return candidate->key == item->key; });
    if (!target)
        target =
            find([&](const BarItemPtr& candidate) { return candidate->bundleID == item->bundleID && candidate->title == item->title; });
    // With one icon in the scan there is nothing to confuse it with, even if key and title both
    // changed. With two, guessing could open the wrong menu, so the result stays null.
    if (!target && scanned.size() == 1)
        target = scanned.front();
    return target;
}

void AppController::pressRevealedItem(const BarItemPtr& item, const std::string& revealID)
{
    const BarItemPtr target = liveItem(item);
    if (!target) {
        // The icon stays revealed until the timer ends the reveal, so the user can click it.
        status_.setMessage(QStringLiteral("已显示项目，请在菜单栏中点击") + quoted(item->title));
        return;
    }
    // A revealed icon joins the bar at its left end, where a full bar has no room for it: room
    // is made once, and the press comes when the bar has settled again.
    if (reveal_.temporary() && reveal_.temporary()->room.empty() && !features_->iconsThatDoNotFit.onScreen(*target)) {
        const Scanner::Services services{platform_.accessibility, platform_.workspace, platform_.systemInfo};
        const std::set<std::string> room = features_->iconsThatDoNotFit.roomFor(*target, Scanner::scan(services));
        if (!room.empty()) {
            reveal_.makeRoom(room);
            QPointer<AppController> self(this);
            // The result is ignored: the press is tried even if the apply failed, and
            // pressWhenSettled still checks that the reveal is current.
            applyNativeVisibility([self, item, revealID](bool) {
                if (!self)
                    return;
                self->pressWhenSettled(item, revealID);
            });
            return;
        }
    }

    QPointer<AppController> self(this);
    Dispatch& dispatch = platform_.dispatch;
    // Watching begins before the press so that the menu is not missed. When the observation
    // reports, the reveal ends 0.1 seconds later, unless another reveal has replaced it by then.
    reveal_.watch(NativeMenuObservation::make(platform_.accessibility, *target, [self, &dispatch, revealID] {
        dispatch.after(menuClosedDelay, [self, revealID] {
            if (self && self->isCurrentReveal(revealID))
                self->finishTemporaryReveal();
        });
    }));
    activateVisible(target);
}

// Tries AXPress, then AXShowMenu, then a posted mouse click, and stops at the first that seems to
// work. Each outcome is reported through the status message; nothing is returned to the caller.
void AppController::activateVisible(const BarItemPtr& item)
{
    if (!item)
        return;
    // The presses may wait on the other application, so they run off the main thread; the
    // controller is touched only from blocks sent back to the main queue.
    QPointer<AppController> self(this);
    Dispatch& dispatch = platform_.dispatch;
    Accessibility& accessibility = platform_.accessibility;
    Displays& displays = platform_.displays;
    InputEvents& inputEvents = platform_.inputEvents;
    dispatch.background(QueuePriority::userInitiated, [=, &dispatch, &accessibility, &displays, &inputEvents] {
        // Runs on the background queue, so the text is handed to the main queue, where the
        // controller is checked and used.
        const auto say = [&dispatch, self](QString text) {
            dispatch.async([self, text = std::move(text)] {
                if (self)
                    self->status_.setMessage(text);
            });
        };
        const QString title = QString::fromStdString(item->title);

        const AXError press = accessibility.performAction(item->element, "AXPress");
        const auto children = axElements(accessibility, item->element);
        // A press can return an error although the menu did open, so an AXMenu among the item's
        // children counts as success. Otherwise the AXShowMenu request below would follow on an
        // open menu.
        const bool menuOpen = std::any_of(children.begin(), children.end(), [&](const AccessibilityElement& child) {
            return axText(accessibility, child, "AXRole") == "AXMenu";
        });
        if (menuOpen || press == AXError::success) {
            say(QStringLiteral("已发送打开请求：") + title);
            return;
        }
        const AXError show = accessibility.performAction(item->element, "AXShowMenu");
        if (show == AXError::success) {
            say(QStringLiteral("已请求显示菜单：") + title);
            return;
        }
        if (allowsSyntheticClick(press) && allowsSyntheticClick(show)) {
            // The frame is read only at this point, so the click goes to where the icon stands
            // after both attempts. Without a plausible point, control falls through to the failure
            // message.
            if (const auto point = clickablePoint(accessibility, displays, item->element)) {
                // The dismiss monitor must see the deadline before it sees the click, so both
                // happen in one main-queue block.
                dispatch.async([self, &dispatch, &inputEvents, point = *point, title] {
                    if (!self)
                        return;
                    // At uptime 100.0 the deadline becomes 100.5.
                    self->syntheticClickIgnoreDeadline_ = dispatch.uptime() + syntheticClickGrace;
                    inputEvents.postLeftClick(point);
                    self->status_.setMessage(QStringLiteral("已点击菜单栏中的“") + title + QStringLiteral("”"));
                });
                return;
            }
        }
        // Shows both raw error codes, the press first and the show request second.
        say(QStringLiteral("“") + title + QStringLiteral("”暂时无法打开（") + QString::number(static_cast<int>(press))
            + QStringLiteral(" / ") + QString::number(static_cast<int>(show)) + QStringLiteral("）"));
    });
}

}  // namespace lilanbao
