#pragma once

#include "features/refresh_cycle.h"
#include "menubar/bar_item.h"
#include "menubar/scan_snapshot.h"
#include "platform/displays.h"
#include "platform/liveness.h"
#include "platform/observation.h"
#include "platform/workspace.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lilanbao {

class Accessibility;
class Dispatch;
class NativeVisibility;
class Store;
class SystemInfo;

// The scans of the menu bar and what they see: one scan at a time on a background queue, its
// result merged with what the scanner cannot see (switched-off icons of running applications,
// placeholders for collected or hidden applications without an icon), and the running
// applications, whose launches and quits ask for a scan.
//
// Owns: the scan's result (`ScanSnapshot`, which every other feature reads and only this one
// writes), the refresh cycle and its timers, the running applications as last seen, the display
// the last scan saw.
// Reads: the stored positions, the switches this program turned off, the live menu bar.
// Changes: the recorded icons of added applications; after a scan, a launch or a quit, what its
// consequences do.
class MenuBarScans {
public:
    struct Services {
        Dispatch& dispatch;
        Accessibility& accessibility;
        Workspace& workspace;
        SystemInfo& systemInfo;
        Displays& displays;
        Store& store;
        const NativeVisibility& visibility;
    };
    struct Questions {
        // The process is trusted with accessibility.
        std::function<bool()> trusted;
        // The settings window or the drawer is on screen: scans are due sooner.
        std::function<bool()> viewShown;
        // The application let back into the menu bar for a while, if any: its icons are off
        // as far as the scan can tell, yet stay listed.
        std::function<std::optional<std::string>()> revealedBundle;
    };
    struct Consequences {
        std::function<void()> scanStarted;
        // Nothing can be scanned (no access to the switches or to accessibility): the list is empty.
        std::function<void()> cleared;
        // The running applications were read afresh, at a scan's end or a launch or quit.
        std::function<void(const std::vector<RunningApplication>& running)> runningRead;
        // A scan's result replaced the last; `scanned` is what the scanner itself saw.
        std::function<void(const std::vector<BarItemPtr>& scanned)> scanned;
        // An application launched or quit: the icons may be moving until it is looked at.
        std::function<void()> applicationsChanging;
        // It was looked at; `moved` when a scan follows that sees where the icons stand now.
        std::function<void(bool moved)> applicationsSettled;
        // A launch or quit changes what the switches must be.
        std::function<void()> switchesAffected;
        // An added application launched or quit: the list shows it differently.
        std::function<void()> listAffected;
        // Added applications among `bundles` may show their first icon now.
        std::function<void(const std::set<std::string>& bundles)> firstIconsAwaited;
        // Icons found outside a scan joined the result.
        std::function<void()> adopted;
        // The first scan after launch has started.
        std::function<void()> firstScanStarted;
        // The repeating check ran (every `refreshInterval` seconds).
        std::function<void()> checked;
    };

    MenuBarScans(Services services, Questions questions, Consequences consequences);

    // At launch: records the running applications and watches their launches and quits.
    void start();
    // Once the journal's switches are restored: the first scan after `firstScanDelay`, then the
    // repeating check.
    void beginScanning();
    // At quit: nothing starts a scan any more.
    void stop();

    // Starts a scan, or asks for another once the running one ends.
    void refresh();
    // The main display, or its camera housing, changed since the last scan: scans again unless
    // one runs.
    void refreshIfDisplayChanged();
    // First icons of added applications, found outside a scan, join the result.
    void adopt(const std::vector<BarItemPtr>& found);

    const ScanSnapshot& snapshot() const { return snapshot_; }
    std::int64_t generation() const { return cycle_.generation(); }
    bool inFlight() const { return cycle_.inFlight(); }
    // Uptime at the start of the last scan, in seconds.
    double lastStart() const { return cycle_.lastStart(); }
    bool timerRunning() const { return cycle_.timerRunning(); }
    const std::set<std::string>& runningBundleIDs() const { return runningBundleIDs_; }
    // The running applications: looked at once at launch and once for each launch or quit, and
    // afresh only while a launch or quit has been heard of and not yet looked at.
    const std::vector<RunningApplication>& running();

    // A burst of launches and quits is looked at once, this long after the first (seconds).
    static constexpr double workspaceCoalescing = 0.4;

private:
    void completeScan(std::int64_t generation, std::vector<BarItemPtr> scanned, std::set<std::string> undrawn,
                      std::vector<BarItemPtr> unmanaged);
    void scheduleWorkspaceRefresh();
    void runningApplicationsChanged();
    void check();
    // The scanned items and what the scanner cannot see: switched-off icons of running
    // applications kept from the last scan, and placeholders for collected or hidden applications
    // without an icon in the menu bar; ordered left to right.
    std::vector<BarItemPtr> listedItems(const std::vector<BarItemPtr>& scanned, const std::vector<RunningApplication>& running) const;
    // The display whose menu bar holds the status items.
    std::optional<Display> menuBarDisplay() const;

    Services services_;
    Questions questions_;
    Consequences consequences_;
    ScanSnapshot snapshot_;
    RefreshCycle cycle_;
    std::optional<Display> scannedOn_;
    ObservationToken workspaceObservation_;
    std::vector<RunningApplication> running_;
    bool runningRead_ = false;
    bool workspaceChangePending_ = false;
    std::set<std::string> runningBundleIDs_;
    std::map<int, std::string> runningProcesses_;
    Liveness life_;
};

}  // namespace lilanbao
