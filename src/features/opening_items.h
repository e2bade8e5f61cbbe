#pragma once

#include "drawer/popup_anchor.h"
#include "menubar/accessible_menu_proxy.h"
#include "menubar/bar_item.h"
#include "menubar/local_menu.h"
#include "platform/liveness.h"

#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace lilanbao {

class Accessibility;
class Dispatch;
class Displays;
class IconsThatDoNotFit;
class InputEvents;
class NativeVisibility;
class StatusReports;
class Store;
class SystemInfo;
class TemporaryReveals;
class Workspace;

// Opening a listed item's menu from the drawer or the list: a rebuilt copy of the menu at the
// drawer when it can be read, else the application's own menu, pressed where its icon is, after
// letting a collected application back for a while or making room for an icon that does not fit.
//
// Owns: the menu proxy, the presenter of rebuilt menus, the grace for the program's own click.
// Reads: the stored positions, which applications are switched off, the icons that do not fit,
// the live menu bar.
// Changes: the reveal (through `TemporaryReveals`), the status line; the switches through
// `applySwitches`; presses and clicks in other applications.
class OpeningItems {
public:
    struct Services {
        Dispatch& dispatch;
        Accessibility& accessibility;
        Workspace& workspace;
        SystemInfo& systemInfo;
        Displays& displays;
        InputEvents& inputEvents;
        const Store& store;
        const NativeVisibility& visibility;
        IconsThatDoNotFit& iconsThatDoNotFit;
        TemporaryReveals& reveals;
        StatusReports& status;
    };
    struct Consequences {
        // The switches written as the reveal now asks, with how it went.
        std::function<void(std::function<void(bool ok)> completion)> applySwitches;
    };
    // Shows a rebuilt menu at a point in screen space (bottom-left origin) and returns once it
    // has closed, with the action tag of the chosen entry.
    using LocalMenuPresenter = std::function<std::optional<int>(const LocalMenu& menu, Point screenPoint)>;

    OpeningItems(Services services, Consequences consequences);

    void setLocalMenuPresenter(LocalMenuPresenter presenter) { localMenuPresenter_ = std::move(presenter); }

    // Not pending, not excluded from the active profile, and not 隐藏.
    bool canOpen(const BarItem& item) const;
    // A click on an item: the rebuilt menu at `anchor` when there is one and the menu is
    // readable, else the application's own menu.
    void activate(const BarItemPtr& item, const std::optional<PopupAnchor>& anchor);
    // The application's own menu: through a temporary reveal, by making room, or pressed at once.
    void activateNative(const BarItemPtr& item, const std::optional<PopupAnchor>& anchor);
    // Presses an icon that is in the menu bar.
    void activateVisible(const BarItemPtr& item);

    // Whether a global click at `now` (uptime) is the program's own click on an icon; the grace
    // is used up by the first click it covers.
    bool takeOwnClick(double now);
    // Ignore the next global click until `deadline` (uptime): it is the program's own click.
    void ignoreClicksUntil(double deadline) { ownClickDeadline_ = deadline; }
    double ownClickDeadline() const { return ownClickDeadline_; }
    const AccessibleMenuProxy& accessibleMenuProxy() const { return accessibleMenuProxy_; }

private:
    void showProxyMenu(const BarItemPtr& item, const PopupAnchor& anchor);
    void pressRevealedItem(const BarItemPtr& item, const std::string& revealID);
    void pressWhenSettled(const BarItemPtr& item, const std::string& revealID);
    // Opens an icon that does not fit by switching off, for as long as its menu is open, the
    // fewest shown applications needed to bring it on screen.
    void openWithRoom(const BarItemPtr& item);
    // The item as its application shows it now: a switched-off icon that came back, or a
    // relaunched application, has a new element. Absent when the icon is not in the menu bar.
    BarItemPtr liveItem(const BarItemPtr& item) const;

    Services services_;
    Consequences consequences_;
    AccessibleMenuProxy accessibleMenuProxy_;
    LocalMenuPresenter localMenuPresenter_;
    double ownClickDeadline_ = -std::numeric_limits<double>::infinity();
    Liveness life_;
};

}  // namespace lilanbao
