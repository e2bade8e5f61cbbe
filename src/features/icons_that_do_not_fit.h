#pragma once

#include "menubar/bar_item.h"
#include "menubar/scan_snapshot.h"
#include "platform/liveness.h"
#include "platform/observation.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao {

class Accessibility;
class Dispatch;
class StatusReports;
class Store;
class SystemInfo;
class Workspace;

// Icons set to 显示 that the menu bar has no room for: behind the front application's menus or in
// a display's camera housing. The drawer lists them, opening one makes room for a while (the
// fewest shown applications switched off), and the settings window offers to collect them all.
//
// Owns: the icons that do not fit, as last looked at.
// Reads: the scanned items, the stored positions, the system-wide hit test, which application is
// in front.
// Changes: the positions (全部收纳), the status line; after a change, what `changed` and
// `collected` do.
class IconsThatDoNotFit {
public:
    struct Services {
        Dispatch& dispatch;
        Accessibility& accessibility;
        SystemInfo& systemInfo;
        Workspace& workspace;
        Store& store;
        StatusReports& status;
        const ScanSnapshot& scan;
    };
    struct Questions {
        // False while room is made or icons are revealed: the bar is not as the person set it.
        std::function<bool()> barAsSet;
        // The generation of the newest scan started, finished or not.
        std::function<std::int64_t()> latestScan;
        std::function<bool(std::string_view bundleID)> canManage;
    };
    struct Consequences {
        std::function<void()> changed;    // the list changed: the drawer and the status line follow
        std::function<void()> collected;  // they were set to 收纳: the list, the drawer, the switches
    };

    IconsThatDoNotFit(Services services, Questions questions, Consequences consequences);

    // At launch: another application coming to the front covers other icons with its menus.
    void start();
    void stop();

    // Takes which shown icons are off screen from the last scan's hit tests (or from a look
    // taken since, when another application came to the front); after each scan. Nothing is
    // counted while the icons move, nor from a scan that may have read them before they settled:
    // the frames would be where they were.
    void update();
    // Another application's menus cover the bar now: the hit tests are made again, off the main
    // thread, at the frames of the last scan (the icons have not moved), and the list follows.
    void lookAgain();

    // What moves the icons: a write of the switches, an application launching or quitting.
    enum class Mover : unsigned { switches = 1, applications = 2 };
    // The icons may be moving from now on: the list is empty until they have settled.
    void moving(Mover mover);
    // They have settled. When `moved`, only a scan started from now on tells where they stand;
    // otherwise the last scan still does, and the list is looked at again at once.
    void settled(Mover mover, bool moved);
    const std::vector<BarItemPtr>& icons() const { return icons_; }
    // Whether `item` is one of the icons this counts: in the menu bar, set to 显示, not this
    // program's nor one it leaves alone.
    bool counts(const BarItem& item) const;
    bool contains(const BarItem& item) const;
    // The system draws an icon where the hit test at its centre finds it; an icon behind the
    // front application's menus finds those, one in the camera housing finds nothing.
    bool onScreen(const BarItem& item) const;
    // The fewest shown applications whose icons, switched off, move `item` onto the screen;
    // empty when no such set exists.
    std::set<std::string> roomFor(const BarItem& item, const std::vector<BarItemPtr>& bar) const;
    // 全部收纳: sets every such icon that is still off screen at this moment to 收纳, as the list's
    // position popup would, and says how many.
    void collect();

private:
    // Takes `icons` as the list, telling the change only when there is one.
    void replaceIcons(std::vector<BarItemPtr> icons);

    Services services_;
    Questions questions_;
    Consequences consequences_;
    std::vector<BarItemPtr> icons_;
    unsigned moving_ = 0;            // the movers under way (Mover bits)
    std::int64_t staleThrough_ = 0;  // scans up to this generation read the icons before they settled
    // What the last look at the bar since a scan found undrawn, and the scan it looked at.
    std::int64_t lookedAt_ = -1;
    std::set<std::string> undrawnSince_;
    ObservationToken frontObserver_;
    Liveness life_;
};

}  // namespace lilanbao
