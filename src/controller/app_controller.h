#pragma once

#include "drawer/icon_painter.h"
#include "features/added_applications.h"
#include "features/collection_switches.h"
#include "features/configuration_files.h"
#include "features/dialog_holds.h"
#include "features/drawer.h"
#include "features/drawer_on_hover.h"
#include "features/icons_that_do_not_fit.h"
#include "features/interactions.h"
#include "features/item_list.h"
#include "features/main_menu.h"
#include "features/menu_bar_scans.h"
#include "features/menu_bar_spacing.h"
#include "features/new_icons.h"
#include "features/open_at_login.h"
#include "features/opening_items.h"
#include "features/organization_sheets.h"
#include "features/profiles.h"
#include "features/program_updates.h"
#include "features/quitting.h"
#include "features/saved_changes.h"
#include "features/scene_switching.h"
#include "features/settings_window_feature.h"
#include "features/status_reports.h"
#include "features/temporary_reveals.h"
#include "platform/observation.h"
#include "platform/platform.h"
#include "settings/store.h"
#include "settings_window/settings_window.h"
#include "visibility/native_visibility.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMenuBar;

namespace lilanbao {

// The composition root of the running program: builds the features in dependency order after the
// services they share (the store, the switches, the status line, the interaction scope), wires
// what each one's consequences do, and runs the launch and quit sequences across them. Everything
// runs on the main thread; every delayed block, timer and callback holds its feature weakly and
// does nothing once it is gone.
class AppController final : public QObject {
    Q_OBJECT
public:
    explicit AppController(Platform& platform, QObject* parent = nullptr);
    ~AppController() override;

    // ---- the application's life, as the system sees it ----
    void applicationDidFinishLaunching(bool showWindow);
    bool applicationShouldHandleReopen();
    bool applicationShouldTerminate() { return features_->quitting.applicationShouldTerminate(); }
    void applicationWillTerminate();
    // The quit path for installing an update: absent when the program quits now, else the
    // message that was shown instead.
    std::optional<std::string> quitToInstallUpdate() { return features_->quitting.quitToInstallUpdate(); }
    // Ends the event loop with an exit status; tests record it instead.
    void setQuitHandler(std::function<void(int status)> handler) { features_->quitting.setQuitHandler(std::move(handler)); }

    // Draws platform icons for the drawer, the list and the sheets; set by the platform.
    void setIconPainter(IconPainter painter);

    // The features, each with its own state, built in dependency order after the services they
    // use; views and tests reach each through its own interface.
    struct Features {
        Features(AppController& controller, Platform& platform);
        // At launch, in the order they were built: each starts watching what it watches.
        void start();
        // At quit, in the reverse order: nothing is watched, timed or held any more.
        void stop();

        MenuBarScans menuBarScans;
        Quitting quitting;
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
        MenuBarSpacing menuBarSpacing;
        NewIcons newIcons;
        Drawer drawer;
        ProgramUpdates programUpdates;
        OpenAtLogin openAtLogin;
        AddedApplications addedApplications;
        ConfigurationFiles configurationFiles;
        MainMenu mainMenu;
        SettingsWindowFeature settingsWindow;

    private:
        // After the active profile or the whole configuration changed: every view, the switches, a scan.
        void configurationChanged();
        // Questions several features ask, answered alike: whether a bundle's switch can be
        // managed, and whether the switches can be written at all.
        static std::function<bool(std::string_view)> canManage(AppController& controller);
        static std::function<bool()> canSwitch(AppController& controller);
    };
    Features& features() { return *features_; }

    // ---- what views, the program and tests read most, forwarded to its owner ----
    Store& store() { return store_; }
    NativeVisibility& visibility() { return visibility_; }
    const ScanSnapshot& scan() const { return features_->menuBarScans.snapshot(); }
    // What the status line shows.
    const QString& message() const { return status_.text(); }
    QMenuBar* mainMenu() const { return features_->mainMenu.menu(); }
    SettingsWindow* window() const { return features_->settingsWindow.window(); }
    void showWindow() { features_->settingsWindow.showWindow(); }
    void refresh() { features_->menuBarScans.refresh(); }

public slots:
    // 退出理栏宝, and a quit the system asks for by signal (SIGTERM, SIGINT).
    void requestQuit() { features_->quitting.requestQuit(); }
    void requestQuitBySignal() { features_->quitting.requestQuitBySignal(); }

private:
    bool accessibilityTrusted() const;
    // Every window follows the system's appearance: the settings window, the drawer, the sheets.
    void applyAppearance();

    Platform& platform_;
    // Sheets, alerts, panels and a reveal hold the interaction scope while open; a scene switch
    // waits for it, and runs when the last one has let go. Alerts and panels run an event loop of
    // their own, in which timers keep firing.
    Interactions interactions_;
    DialogHolds dialogHolds_;
    StatusReports status_;
    Store store_;
    IconPainter iconPainter_;
    NativeVisibility visibility_;
    ObservationToken appearanceObserver_;
    std::unique_ptr<Features> features_;
};

}  // namespace lilanbao
