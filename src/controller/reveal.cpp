// Letting collected icons back into the menu bar for a while, and hiding them again.
#include "controller/app_controller.h"

#include "menubar/ax_readers.h"
#include "menubar/scanner.h"
#include "platform/accessibility.h"
#include "platform/displays.h"
#include "platform/event_monitors.h"

#include <cmath>

namespace lilanbao {
namespace {

constexpr double openMenuRecheck = 2;
// The height of a menu bar, in points, from a display's top edge.
constexpr double menuBarHeight = 24;

}  // namespace

void AppController::startRehideTimer(double seconds)
{
    QPointer<AppController> self(this);
    reveal_.scheduleEnd(seconds, [self] {
        if (self)
            self->hideAgain();
    });
}

void AppController::revealCollected()
{
    if (!accessibilityTrusted() || !visibility_.isAvailable()) {
        togglePanel();
        return;
    }
    reveal_.revealAll();
    if (!revealHold_.held())
        revealHold_ = interactions_.hold(Interactions::Kind::reveal);
    updateFilter();
    applyNativeVisibility();
    startRehideTimer(revealLifetime);
}

bool AppController::revealsOnScroll() const
{
    return features_->savedChanges.optionOn(&MenuExtensions::revealOnScroll);
}

void AppController::toggleRevealOnScroll()
{
    if (const auto on = features_->savedChanges.toggleOption(&MenuExtensions::revealOnScroll))
        status_.setMessage(*on ? QStringLiteral("在菜单栏空白处向上滚动可临时显示收纳图标，向下滚动收起")
                               : QStringLiteral("已关闭滚动显示收纳图标"));
}

void AppController::menuBarScrolled(Point location, double lines)
{
    if (!revealsOnScroll() || lines == 0 || !accessibilityTrusted() || !visibility_.isAvailable())
        return;
    const auto displays = platform_.displays.activeDisplays();
    const bool inMenuBar = std::any_of(displays.begin(), displays.end(), [&](const Display& display) {
        return location.x >= display.bounds.x && location.x < display.bounds.maxX() && location.y >= display.bounds.y
            && location.y < display.bounds.y + menuBarHeight;
    });
    if (!inMenuBar)
        return;
    // Only an empty part: over an icon or the front application's menus the scroll is theirs.
    Accessibility& ax = platform_.accessibility;
    const AccessibilityElement systemWide = ax.systemWideElement();
    ax.setMessagingTimeout(systemWide, axMessagingTimeout);
    if (ax.copyElementAtPosition(systemWide, static_cast<float>(location.x), static_cast<float>(location.y)).ok())
        return;
    if (lines > 0 && !reveal_.allRevealed())
        revealCollected();
    else if (lines < 0 && reveal_.allRevealed())
        finishTemporaryReveal();
}

void AppController::hideAgain()
{
    if (reveal_.temporary() && revealedMenuIsOpen(reveal_.temporary()->bundleID)) {
        startRehideTimer(openMenuRecheck);
        return;
    }
    finishTemporaryReveal();
}

// Whether any menu of the application's status items is open. Anything unreadable counts as
// closed, so a reveal never stays on because of a menu it cannot see.
bool AppController::revealedMenuIsOpen(const std::string& bundleID)
{
    Accessibility& ax = platform_.accessibility;
    const Scanner::Services services{ax, platform_.workspace, platform_.systemInfo};
    for (const BarItemPtr& item : Scanner::scan(services, bundleID)) {
        for (const AccessibilityElement& child : axElements(ax, item->element)) {
            if (axText(ax, child, "AXRole") != "AXMenu")
                continue;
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
            const double x = frame->x + frame->width / 2;
            const double y = frame->y + frame->height / 2;
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            const AccessibilityElement systemWide = ax.systemWideElement();
            ax.setMessagingTimeout(systemWide, axMessagingTimeout);
            const auto hit = ax.copyElementAtPosition(systemWide, static_cast<float>(x), static_cast<float>(y));
            if (!hit.ok())
                continue;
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

void AppController::finishTemporaryReveal()
{
    const bool madeRoom = reveal_.temporary() && !reveal_.temporary()->room.empty();
    reveal_.end();
    updateFilter();
    if (madeRoom) {
        // The icons switched off for room are back in their places; a scan sees the bar as
        // the user set it again, and which icons fit with it.
        QPointer<AppController> self(this);
        applyNativeVisibility([self](bool) {
            if (self)
                self->refresh();
        });
    } else {
        applyNativeVisibility();
    }
    revealHold_.release();  // a scene switch that waited runs now
}

}  // namespace lilanbao
