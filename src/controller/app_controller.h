#pragma once

#include "controller/refresh_cycle.h"
#include "drawer/icon_painter.h"
#include "drawer/popup_anchor.h"
#include "features/added_applications.h"
#include "features/collection_switches.h"
#include "features/configuration_files.h"
#include "features/dialog_holds.h"
#include "features/drawer.h"
#include "features/drawer_on_hover.h"
#include "features/icons_that_do_not_fit.h"
#include "features/interactions.h"
#include "features/item_list.h"
#include "features/new_icons.h"
#include "features/open_at_login.h"
#include "features/opening_items.h"
#include "features/organization_sheets.h"
#include "features/profiles.h"
#include "features/program_updates.h"
#include "features/saved_changes.h"
#include "features/scene_switching.h"
#include "features/status_reports.h"
#include "features/temporary_reveals.h"
#include "menubar/bar_item.h"
#include "menubar/local_menu.h"
#include "platform/dispatch.h"
#include "platform/displays.h"
#include "platform/hot_keys.h"
#include "platform/login_items.h"
#include "platform/observation.h"
#include "platform/platform.h"
#include "platform/status_bar.h"
#include "platform/workspace.h"
#include "settings/store.h"
#include "settings_window/settings_window.h"
#include "updates/online_updates.h"
#include "visibility/native_visibility.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QWidget;

namespace lilanbao {

class CollectionDrawer;
namespace testing {
class ControllerProbe;
}

// The one controller of the running program: owns every long-lived object and all run-time
// state. Everything runs on the main thread; every delayed block, timer and callback holds the
// controller weakly (QPointer) and does nothing once it is gone.
class AppController final : public QObject {
    Q_OBJECT
public:
    explicit AppController(Platform& platform, QObject* parent = nullptr);
    ~AppController() override;

    // ---- launch, menus and quit ----
    void applicationDidFinishLaunching(bool showWindow);
    bool applicationShouldHandleReopen();
    bool applicationShouldTerminate();
    void applicationWillTerminate();
    // The application's main menu; built at launch.
    QMenuBar* mainMenu() const { return mainMenu_.get(); }

    // ---- menu actions ----
    void showWindow();
    void showSearch();
    void closeWindow();
    void refreshClicked();
    void quit();

    // ---- updates ----
    // The quit path for installing an update: absent when the program quits now, else the
    // message that was shown instead.
    std::optional<std::string> quitToInstallUpdate();

    // ---- refresh cycle ----
    void refresh();
    void scheduleWorkspaceRefresh();
    void runningApplicationsChanged();

    // ---- icons ----
    // Draws platform icons for the drawer, the list and the sheets; set by the platform.
    void setIconPainter(IconPainter painter);

    // ---- settings window and profiles ----
    void makeWindow();
    SettingsWindow* window() const { return window_.get(); }
    // After the active profile or the whole configuration changed: every view, the switches, a scan.
    void configurationChanged();
    // The header's two action menus, built afresh for each showing.
    std::unique_ptr<QMenu> makeProfileActionsMenu();
    std::unique_ptr<QMenu> makeOrganizeMenu();

    // The features, each with its own state, built in dependency order after the services they
    // use; views and tests reach each through its own interface.
    struct Features {
        Features(AppController& controller, Platform& platform);
        // At launch, in the order they were built: each starts watching what it watches.
        void start();
        // At quit, in the reverse order: nothing is watched, timed or held any more.
        void stop();

        Profiles profiles;
        SavedChanges savedChanges;
        DrawerOnHover drawerOnHover;
        SceneSwitching sceneSwitching;
        TemporaryReveals temporaryReveals;
        IconsThatDoNotFit iconsThatDoNotFit;
        CollectionSwitches collectionSwitches;
        OpeningItems openingItems;
        ItemList itemList;
        OrganizationSheets organizationSheets;
        NewIcons newIcons;
        Drawer drawer;
        ProgramUpdates programUpdates;
        OpenAtLogin openAtLogin;
        AddedApplications addedApplications;
        ConfigurationFiles configurationFiles;

    private:
        // Questions several features ask, answered alike: whether a bundle's switch can be
        // managed, and whether the switches can be written at all.
        static std::function<bool(std::string_view)> canManage(AppController& controller);
        static std::function<bool()> canSwitch(AppController& controller);
    };
    Features& features() { return *features_; }

    // ---- state read by views and tests ----
    Store& store() { return store_; }
    const ScanSnapshot& scan() const { return scan_; }
    NativeVisibility& visibility() { return visibility_; }
    // What the status line shows.
    const QString& message() const { return status_.text(); }
    std::int64_t scanGeneration() const { return refreshCycle_.generation(); }
    bool scanInFlight() const { return refreshCycle_.inFlight(); }

    // Ends the event loop with an exit status (0 after a quit that restored every switch); the
    // one way out for the menu, signals and the system. Tests record it instead.
    void setQuitHandler(std::function<void(int status)> handler) { quitHandler_ = std::move(handler); }
    // The status of a process that ends on a repeated signal while switches could not be
    // restored: the journal still lists them for the next start.
    static constexpr int unrestoredExitStatus = 75;
    // The global search hot key, ⇧⌘Space.
    static KeyCombination searchHotKey() { return {"Space", true, true, false, false}; }

    // The tests read more of the run-time state through a probe of their own.
    friend class testing::ControllerProbe;

public slots:
    void requestQuit();
    // The system asks the process to end (SIGTERM, SIGINT): every menu, sheet, alert and panel is
    // cancelled as its 取消 would, then the quit request runs. A second signal while that is
    // refused ends the process anyway, with `unrestoredExitStatus` only when switches are still off.
    void requestQuitBySignal();

private:
    // launch
    void buildMainMenu();
    void registerHotKey();
    void refreshTimerTick();
    bool windowVisible() const;
    // True when no sheet is open, no other application's menu is watched and nothing is revealed.
    bool updatesMayProceed() const;
    void terminate(int status);
    void cancelInteractions();
    void raiseSheets();
    // A quit by signal goes in steps: nested menus and boxes close, then sheets and panels are
    // cancelled, then the quit runs, each step once the event loops the last one closed are gone.
    void continueQuitAfterSignal();
    void quitAfterSignal();
    void afterSignalQuitStep(void (AppController::*step)());

    // refresh
    void completeScan(std::int64_t generation, std::vector<BarItemPtr> scanned);
    // The scanned items and what the scanner cannot see: switched-off icons of running
    // applications kept from the last scan, and placeholders for collected or hidden applications
    // without an icon in the menu bar; ordered left to right.
    std::vector<BarItemPtr> listedItems(const std::vector<BarItemPtr>& scanned, const std::vector<RunningApplication>& running) const;
    // First icons of added applications join the scanned items.
    void adoptIcons(const std::vector<BarItemPtr>& found);
    BarItemPtr makePlaceholder(const std::string& bundleID, const std::string& name, std::optional<Icon> icon,
                               AccessibilityElement element) const;

    // the settings window and its item list
    // An organization sheet, or an alert or panel, is open.
    bool sheetOrDialogOpen() const;
    // The visible window-modal dialogs on the settings window (sheets and the alerts on them), in
    // creation order, to raise them above the window.
    std::vector<QDialog*> windowSheets() const;
    void showProfileActions();
    void showOrganizeActions();

    bool accessibilityTrusted() const;

    // Sheets, alerts, panels and a reveal hold the interaction scope while open; a scene switch
    // waits for it, and runs when the last one has let go. Alerts and panels run an event loop of
    // their own, in which timers keep firing.
    Interactions interactions_;
    // What waits for the scope: the status line after a quit refusal, a scene switch.
    void interactionsEnded();
    DialogHolds dialogHolds_;

    Platform& platform_;
    StatusReports status_;
    Store store_;
    ScanSnapshot scan_;                       // written by the refresh alone
    std::unique_ptr<SettingsWindow> window_;  // built at launch, only hidden when closed
    IconPainter iconPainter_;
    std::unique_ptr<QMenuBar> mainMenu_;

    ObservationToken appearanceObserver_;
    void applyAppearance();

    ObservationToken frontObserver_;
    // The display whose menu bar holds the status items, and the one the last scan saw.
    std::optional<Display> menuBarDisplay() const;
    std::optional<Display> scannedOn_;
    RefreshCycle refreshCycle_;
    ObservationToken workspaceObservation_;
    std::set<std::string> runningBundleIDs_;
    std::map<int, std::string> runningProcesses_;
    ObservationToken hotKeyRef_;
    NativeVisibility visibility_;

    std::unique_ptr<Features> features_;

    std::function<void(int status)> quitHandler_;
    bool terminated_ = false;
    int quitSignals_ = 0;
    // Steps of a quit by signal taken so far; 0 when none is under way. Bounded, so a window that
    // will not close ends in the ordinary refusal instead of a loop.
    int signalQuitSteps_ = 0;
    static constexpr int maximumSignalQuitSteps = 16;
};

}  // namespace lilanbao
