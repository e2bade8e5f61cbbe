/*
 * Lets collected icons back into the menu bar for a limited time, all at once or one application
 * at a time. A full reveal changes the reveal state first, takes the interaction hold, has the
 * switches written from that state and starts a timer leading to hideAgain. That either puts
 * itself off while a menu is open or goes on to finishTemporaryReveal, which ends the state, asks
 * for the switches again and releases the hold last. Scrolls over the menu bar enter the same
 * path. Callbacks handed out carry a liveness watch and test it before touching the object.
 */
#include "features/temporary_reveals.h"

#include "features/saved_changes.h"
#include "features/status_reports.h"
#include "layout/positions.h"
#include "menubar/ax_readers.h"
#include "menubar/scanner.h"
#include "platform/accessibility.h"
#include "platform/displays.h"
#include "platform/event_monitors.h"
#include "settings/store.h"

#include <algorithm>
#include <cmath>

namespace lilanbao {
namespace {

constexpr double openMenuRecheck = 2;
// The height of a menu bar, in points, from a display's top edge.
constexpr double menuBarHeight = 24;

}  // namespace

TemporaryReveals::TemporaryReveals(Services services, Questions questions, Consequences consequences)
    : services_(services)
    , questions_(std::move(questions))
    , consequences_(std::move(consequences))
    , reveal_(services.dispatch)
{
}

void TemporaryReveals::start()
{
    scrollMonitor_ = services_.eventMonitors.addScrollMonitor([this, life = life_.watch()](Point location, double lines) {
        if (life.alive())
            menuBarScrolled(location, lines);
    });
}

void TemporaryReveals::stop()
{
    // No switches are written here, unlike in finishTemporaryReveal; only the state, the hold and
    // the monitor go.
    reveal_.end();
    hold_.release();
    scrollMonitor_.reset();
}

void TemporaryReveals::hold()
{
    // A reveal that follows another keeps the hold already taken, so the scope is not let go
    // between the two.
    if (!hold_.held())
        hold_ = services_.interactions.hold(Interactions::Kind::reveal);
}

void TemporaryReveals::startRehideTimer(double seconds)
{
    reveal_.scheduleEnd(seconds, [this, life = life_.watch()] {
        if (life.alive())
            hideAgain();
    });
}

void TemporaryReveals::revealCollected()
{
    // Without switches nothing is marked as revealed, no hold is taken and no timer starts.
    if (!questions_.canSwitch()) {
        consequences_.cannotReveal();
        return;
    }
    // The state has to change before applySwitches, which writes what the reveal asks for at that
    // moment.
    reveal_.revealAll();
    hold();
    consequences_.changed();
    consequences_.applySwitches(nullptr);
    startRehideTimer(revealLifetime);
}

std::string TemporaryReveals::revealOne(const std::string& bundleID, std::set<std::string> room)
{
    // The id is copied out, so the caller's delayed steps can still compare it through isCurrent
    // after a later reveal has taken over. Writing the switches is left to the caller.
    const std::string revealID = reveal_.revealOne(bundleID, std::move(room)).id;
    hold();
    startRehideTimer(revealLifetime);
    return revealID;
}

void TemporaryReveals::forgetExcluded(const Store& store)
{
    // Only a single reveal can match; a reveal of all icons goes on. The hold stays until
    // letGoIfEnded or another release.
    if (reveal_.temporary() && isExcluded(store.value(), reveal_.temporary()->bundleID))
        reveal_.end();
}

void TemporaryReveals::letGoIfEnded()
{
    if (!reveal_.active())
        hold_.release();
}

bool TemporaryReveals::revealsOnScroll() const
{
    return services_.changes.optionOn(&MenuExtensions::revealOnScroll);
}

void TemporaryReveals::toggleRevealOnScroll()
{
    if (const auto on = services_.changes.toggleOption(&MenuExtensions::revealOnScroll))
        services_.status.setMessage(*on ? QStringLiteral("在菜单栏空白处向上滚动可临时显示收纳图标，向下滚动收起")
                                        : QStringLiteral("已关闭滚动显示收纳图标"));
}

void TemporaryReveals::menuBarScrolled(Point location, double lines)
{
    if (!revealsOnScroll() || lines == 0 || !questions_.canSwitch())
        return;
    const auto displays = services_.displays.activeDisplays();
    const bool inMenuBar = std::any_of(displays.begin(), displays.end(), [&](const Display& display) {
        // The right and lower limits are exclusive: with displays spanning 0 to 1440 and 1440 to
        // 2880, x = 1440 belongs to the second only.
        return location.x >= display.bounds.x && location.x < display.bounds.maxX() && location.y >= display.bounds.y
            && location.y < display.bounds.y + menuBarHeight;
    });
    if (!inMenuBar)
        return;
    // Only an empty part: over an icon or the front application's menus the scroll is theirs.
    Accessibility& ax = services_.accessibility;
    const AccessibilityElement systemWide = ax.systemWideElement();
    ax.setMessagingTimeout(systemWide, axMessagingTimeout);
    if (ax.copyElementAtPosition(systemWide, static_cast<float>(location.x), static_cast<float>(location.y)).ok())
        return;
    // Scrolling up again during a full reveal does nothing, so it does not restart the timer.
    if (lines > 0 && !reveal_.allRevealed())
        revealCollected();
    else if (lines < 0 && reveal_.allRevealed())
        finishTemporaryReveal();
}

void TemporaryReveals::hideAgain()
{
    // Only a single reveal waits for its menu: one still open at 15 seconds is looked at again at
    // 17, 19 and so on. A full reveal ends at the first timeout.
    if (reveal_.temporary() && revealedMenuIsOpen(reveal_.temporary()->bundleID)) {
        startRehideTimer(openMenuRecheck);
        return;
    }
    finishTemporaryReveal();
}

// Whether any menu of the application's status items is open. Anything unreadable counts as
// closed, so a reveal never stays on because of a menu it cannot see.
bool TemporaryReveals::revealedMenuIsOpen(const std::string& bundleID)
{
    Accessibility& ax = services_.accessibility;
    const Scanner::Services services{ax, services_.workspace, services_.systemInfo};
    for (const BarItemPtr& item : Scanner::scan(services, bundleID)) {
        for (const AccessibilityElement& child : axElements(ax, item->element)) {
            if (axText(ax, child, "AXRole") != "AXMenu")
                continue;
            // A readable list settles the matter, empty meaning closed. The position test below
            // runs only when the list is unavailable or of another type.
            const auto visible = ax.copyAttributeValue(child, "AXVisibleChildren");
            if (visible.ok()) {
                if (const auto* list = std::get_if<std::vector<AccessibilityElement>>(&*visible.value)) {
                    if (!list->empty())
                        return true;
                    continue;
                }
            }
            const auto frame = axFrame(ax, child);
            if (!frame || frame->width <= 0 || frame->height <= 0)
                continue;
            // The fallback asks what lies at the menu's centre: a frame at (100, 24) sized 200 by
            // 300 is probed at (200, 174).
            const double x = frame->x + frame->width / 2;
            const double y = frame->y + frame->height / 2;
            // NaN passes the size checks above, because its comparisons with 0 are false.
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            const AccessibilityElement systemWide = ax.systemWideElement();
            ax.setMessagingTimeout(systemWide, axMessagingTimeout);
            const auto hit = ax.copyElementAtPosition(systemWide, static_cast<float>(x), static_cast<float>(y));
            if (!hit.ok())
                continue;
            // Another application's window may cover that point, so the element found must belong
            // to the menu's own process.
            const auto hitPid = ax.pid(*hit.value);
            const auto menuPid = ax.pid(child);
            if (!hitPid || !menuPid || *hitPid != *menuPid)
                continue;
            const auto role = axText(ax, *hit.value, "AXRole");
            if (role == "AXMenu" || role == "AXMenuItem")
                return true;
        }
    }
    return false;
}

void TemporaryReveals::finishTemporaryReveal()
{
    // Read before end(), which discards the single reveal and its room.
    const bool madeRoom = reveal_.temporary() && !reveal_.temporary()->room.empty();
    reveal_.end();
    consequences_.changed();
    if (madeRoom) {
        // The icons switched off for room are back in their places; a scan sees the bar as
        // the user set it again, and which icons fit with it.
        consequences_.applySwitches([this, life = life_.watch()](bool) {
            if (life.alive())
                consequences_.refresh();
        });
    } else {
        consequences_.applySwitches(nullptr);
    }
    hold_.release();  // a scene switch that waited runs now
}

}  // namespace lilanbao
