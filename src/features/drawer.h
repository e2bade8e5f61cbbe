#pragma once

#include "drawer/drawer_panel.h"
#include "drawer/icon_painter.h"
#include "drawer/popup_anchor.h"
#include "menubar/bar_item.h"
#include "menubar/scan_snapshot.h"
#include "platform/observation.h"
#include "platform/status_bar.h"

#include <QObject>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace lilanbao {

class CollectionDrawer;
class Dispatch;
class DrawerOnHover;
class EventMonitors;
class IconsThatDoNotFit;
class NativeVisibility;
class OpeningItems;
class OrganizationSheets;
class Store;
class TemporaryReveals;

// The program's status item and the drawer panel under it: a click opens or closes the drawer,
// an Option-click lets the collected icons back for a while, a right click shows the item's menu.
// The drawer is made once at launch and refilled whenever what it shows may have changed; a click
// anywhere outside it closes it.
//
// Owns: the status item, the drawer panel, the monitors that dismiss the panel.
// Reads: the store, the scanned items, the icons that do not fit, which applications are let back.
// Changes: the drawer and the status item; opens items (through `OpeningItems`), sheets (through
// `OrganizationSheets`) and reveals (through `TemporaryReveals`); the rest through its consequences.
class Drawer : public QObject {
public:
    struct Services {
        Dispatch& dispatch;
        StatusBar& statusBar;
        EventMonitors& eventMonitors;
        const Store& store;
        const NativeVisibility& visibility;
        IconsThatDoNotFit& iconsThatDoNotFit;
        OpeningItems& opening;
        OrganizationSheets& sheets;
        TemporaryReveals& reveals;
        DrawerOnHover& drawerOnHover;
        const IconPainter& iconPainter;  // empty until the platform gives one
        const ScanSnapshot& scan;
    };
    struct Questions {
        // The switches can be written: the process is trusted and the preference file is there.
        std::function<bool()> canSwitch;
        std::function<double()> secondsSinceScan;
        std::function<bool()> canCheckForUpdates;
    };
    struct Consequences {
        std::function<void()> showWindow;  // the settings window in front
        std::function<void()> refresh;     // a scan of the menu bar
        std::function<void()> checkForUpdates;
        std::function<void()> showAbout;
        std::function<void()> quit;
    };

    Drawer(Services services, Questions questions, Consequences consequences);

    // At launch: the status item in the menu bar, then the panel, then the monitors that dismiss it.
    void createStatusItem();
    void makePanel();
    void installDismissMonitors();
    // At quit: nothing dismisses the panel any more.
    void stop();
    // Before the controller's other windows go: the panel and its drawer.
    void destroyPanel();

    void statusClicked(MouseButton button, ModifierFlags modifiers);
    // Opens the drawer under the status item with the keyboard in it, or closes it.
    void togglePanel();
    // 打开收纳图标: as a click does.
    void showPanel() { togglePanel(); }
    // Opens the drawer unless it is open.
    void openDrawer();
    // Places the drawer under the status item and shows it; with `takeKeyboard` the keyboard
    // moves into it (a click), else it stays where it was (the pointer resting on the item).
    void showPanelUnderItem(bool takeKeyboard);
    void hidePanel();
    // 设置理栏宝: the drawer closes and the settings window comes to the front.
    void showSettings();
    // The preview's "+N": the drawer on the tab with every collected icon, the keyboard on the
    // first icon the preview has no room for.
    void showIconsBeyondPreview(std::size_t previewCount);
    // Refills the drawer from the store and the scanned items; while the panel is hidden, once it
    // shows or is asked for.
    void updatePanel();
    // The painter changed: the drawer draws with it from now on.
    void iconPainterChanged();
    // The status item's tool tip, with the number of new icons waiting for review.
    void setPendingIcons(std::size_t pending);

    // Both brought up to date first: a hidden panel is drawn only when it shows or is asked for.
    DrawerPanel* panel();
    CollectionDrawer* drawer();
    StatusItem* statusItem() const { return statusItem_.get(); }
    bool panelVisible() const;
    bool onStatusItem(Point at) const;
    // The height of the main screen, in points: screen space has its origin at its bottom left.
    double screenHeight() const;

private:
    void drawPanel();
    void bringPanelUpToDate();
    void panelSizeChanged(QSize size);
    std::optional<PopupAnchor> anchorOf(QWidget* button) const;

    Services services_;
    Questions questions_;
    Consequences consequences_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<DrawerPanel> panel_;
    CollectionDrawer* drawer_ = nullptr;  // owned by the panel
    // What the hidden panel shows is behind what it would show.
    bool panelStale_ = false;
    ObservationToken panelDismissMonitor_;
    ObservationToken panelLocalDismissMonitor_;
};

}  // namespace lilanbao
