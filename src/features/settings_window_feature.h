#pragma once

#include <QObject>

#include <memory>
#include <vector>

class QDialog;
class QMenu;

namespace lilanbao {

class AddedApplications;
class CollectionSwitches;
class ConfigurationFiles;
class Drawer;
class DrawerOnHover;
class IconsThatDoNotFit;
class ItemList;
class MainMenu;
class MenuBarSpacing;
class MenuBarScans;
class NativeVisibility;
class OpenAtLogin;
class OrganizationSheets;
class Profiles;
class ProgramUpdates;
class SceneSwitching;
class SettingsWindow;
class StatusReports;
class Store;
class TemporaryReveals;
class Workspace;

// The settings window: made once at launch and only hidden when closed, its header's controls
// connected to the features that act on them, its two action menus, and showing it (also for the
// search, from the menu or the hot key).
//
// Owns: the window.
// Reads: the stored profiles, scenes and options, the login item's status, whether updates can
// be checked (each menu is built afresh for each showing).
// Changes: nothing itself; hands the window to the features that draw into it and passes each
// control's action on to its feature.
class SettingsWindowFeature final : public QObject {
    Q_OBJECT
public:
    struct Services {
        Workspace& workspace;
        Store& store;
        NativeVisibility& visibility;
        StatusReports& status;
        MainMenu& mainMenu;
        MenuBarScans& scans;
        Profiles& profiles;
        ConfigurationFiles& configurationFiles;
        SceneSwitching& sceneSwitching;
        OpenAtLogin& openAtLogin;
        DrawerOnHover& drawerOnHover;
        TemporaryReveals& temporaryReveals;
        ProgramUpdates& programUpdates;
        OrganizationSheets& organizationSheets;
        CollectionSwitches& collectionSwitches;
        IconsThatDoNotFit& iconsThatDoNotFit;
        AddedApplications& addedApplications;
        ItemList& itemList;
        Drawer& drawer;
        MenuBarSpacing& menuBarSpacing;
    };

    explicit SettingsWindowFeature(Services services);
    ~SettingsWindowFeature() override;

    // At launch, after the main menu, whose key equivalents the window carries.
    void makeWindow();
    // Before the features it was handed to go: none of them draws into it any more.
    void destroyWindow();
    SettingsWindow* window() const { return window_.get(); }
    bool visible() const;

    void showWindow();
    // The search over every position, with the field focused and its text selected.
    void showSearch();
    // 关闭窗口: the About window when it is in front, else this one.
    void closeWindow();
    // 刷新: the switches are checked again and the menu bar scanned.
    void refreshClicked();

    // The header's two action menus, built afresh for each showing.
    std::unique_ptr<QMenu> makeProfileActionsMenu();
    std::unique_ptr<QMenu> makeOrganizeMenu();

    // The visible window-modal dialogs on the window (sheets and the alerts on them), raised in
    // creation order, so an alert on a sheet ends up above the sheet.
    void raiseSheets();

private:
    std::vector<QDialog*> windowSheets() const;
    void showProfileActions();
    void showOrganizeActions();

    Services services_;
    std::unique_ptr<SettingsWindow> window_;
};

}  // namespace lilanbao
