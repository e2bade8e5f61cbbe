// The status item: clicks, the right-click menu, the drawer panel's placement, dismissal and
// the global hot key.
#include "controller/app_controller.h"

#include "drawer/drawer_panel.h"
#include "platform/event_monitors.h"
#include "platform/hot_keys.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace lilanbao {
namespace {

// A scan begun longer ago than this, by the dispatcher's uptime clock, is repeated when the panel
// opens.
constexpr double panelRescanAge = 15.0;
// The least distance the panel keeps from the left, right and bottom edges of the screen.
constexpr double screenMargin = 12.0;
constexpr double gapBelowItem = 10.0;

}  // namespace

// The cases are tried in order and the first that fits ends the click: a right click opens the
// menu, an Option click toggles the temporary reveal, a click on a drawer that hovering opened
// keeps it, and what is left toggles the panel. An Option click without the accessibility
// permission or the visibility control falls through to the last two cases.
void AppController::statusClicked(MouseButton button, ModifierFlags modifiers)
{
    if (button == MouseButton::right) {
        QPointer<AppController> self(this);
        // Wraps a method so that a menu entry does nothing once the controller is gone.
        const auto call = [self](void (AppController::*action)()) {
            return [self, action] {
                if (self)
                    (self.data()->*action)();
            };
        };
        std::vector<MenuEntry> entries;
        entries.push_back({"打开收纳图标", "", true, false, call(&AppController::showPanel)});
        entries.push_back({"设置理栏宝", "", true, false, call(&AppController::showSettings)});
        entries.push_back(MenuEntry::separator());
        entries.push_back({"检查更新…", "", updates_->canCheckForUpdates(), false, call(&AppController::checkForUpdates)});
        entries.push_back({"关于理栏宝…", "", true, false, call(&AppController::showAboutUpdates)});
        entries.push_back(MenuEntry::separator());
        entries.push_back({"退出理栏宝", "", true, false, call(&AppController::quit)});
        statusItem_->popUpMenu(entries);
        return;
    }
    if (modifiers.option && accessibilityTrusted() && visibility_.isAvailable()) {
        TemporaryReveals& reveals = features_->temporaryReveals;
        if (reveals.revealed())
            reveals.hideAgain();
        else
            reveals.revealCollected();
        return;
    }
    // The drawer opened under the pointer just before this click: the click meant to open it.
    if (features_->drawerOnHover.keepOpen()) {
        // togglePanel would hide the panel that is already showing, so the click only gives it the
        // keyboard.
        panel_->takeKeyboard();
        return;
    }
    togglePanel();
}

void AppController::showPanel()
{
    togglePanel();
}

// Asks the status bar for the main screen first, then Qt, and gives 0 when neither knows one.
// setFrame is handed this height along with every frame set here.
double AppController::screenHeight() const
{
    // Screen space has its origin at the bottom left of the main screen.
    if (const auto main = platform_.statusBar.mainScreenBounds())
        return main->height;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->geometry().height();
    return 0;
}

void AppController::togglePanel()
{
    if (!panel_)
        return;
    if (panel_->isVisible()) {
        panel_->hide();
        return;
    }
    showPanelUnderItem(true);
}

// Does nothing while the panel is showing, so it never moves an open panel. The contents are
// updated before the frame is read, so the placement uses the size that goes with them.
void AppController::showPanelUnderItem(bool takeKeyboard)
{
    if (!panel_ || panel_->isVisible())
        return;
    updatePanel();
    if (platform_.dispatch.uptime() - refreshCycle_.lastStart() > panelRescanAge)
        refresh();

    const Rect frame = panel_->frame();
    const std::optional<Rect> item = statusItem_ ? statusItem_->screenFrame() : std::nullopt;
    if (item) {
        // The screen to stay within is the item's own, failing that the main screen, failing that
        // the item's rectangle itself.
        const Rect screen = statusItem_->screenBounds().value_or(platform_.statusBar.mainScreenBounds().value_or(*item));
        // Centres the panel on the item, then keeps it on the screen. With a screen from 0 to 1440
        // and a panel 300 wide, an item 24 wide at 1000 gives 862, which stands; an item at 1400
        // gives 1262, which the right margin pulls back to 1128.
        double x = item->x + item->width / 2 - frame.width / 2;
        if (x <= screen.x + screenMargin)
            x = screen.x + screenMargin;
        // Comes after the left limit and so wins over it when the screen is too narrow for the
        // panel and both margins.
        if (screen.maxX() - frame.width - screenMargin < x)
            x = screen.maxX() - frame.width - screenMargin;
        // y grows upwards, so the panel's bottom edge lies below the item by the panel's height
        // and the gap: an item at 876 and a panel 400 high give 466.
        double y = item->y - frame.height - gapBelowItem;
        if (screen.y + screenMargin > y)
            y = screen.y + screenMargin;
        panel_->setFrame({x, y, frame.width, frame.height}, screenHeight());
    } else {
        // Centred on the main screen.
        Rect screen{0, 0, 0, screenHeight()};
        if (const auto main = platform_.statusBar.mainScreenBounds())
            screen = *main;
        else if (const QScreen* primary = QGuiApplication::primaryScreen())
            screen.width = primary->geometry().width();
        panel_->setFrame(
            {screen.x + (screen.width - frame.width) / 2, screen.y + (screen.height - frame.height) / 2, frame.width, frame.height},
            screenHeight());
    }
    // A window system may activate a window as it shows; the window that had the keyboard
    // gets it back then, with its focus where it was.
    const QPointer<QWidget> active = takeKeyboard ? nullptr : QApplication::activeWindow();
    panel_->show();
    panel_->raise();
    if (takeKeyboard)
        panel_->takeKeyboard();
    else if (active && active != panel_.get())
        active->activateWindow();
}

// Both monitors hide the panel on a mouse press. The global one is given no location, so it hides
// the panel for any press except one that openingItems claims; the local one has a location and
// can spare the panel itself and the status item.
void AppController::installDismissMonitors()
{
    QPointer<AppController> self(this);
    Dispatch& dispatch = platform_.dispatch;
    // The handler only posts its work to the dispatcher. The dispatcher is captured by reference
    // and must outlive the monitor, while the controller is looked up again when the posted step
    // runs.
    panelDismissMonitor_ = platform_.eventMonitors.addGlobalMouseDownMonitor([self, &dispatch] {
        dispatch.async([self, &dispatch] {
            if (!self)
                return;
            if (self->features_->openingItems.takeOwnClick(dispatch.uptime()))
                return;
            if (self->panel_)
                self->panel_->hide();
        });
    });
    panelLocalDismissMonitor_ = platform_.eventMonitors.addLocalMouseDownMonitor([self](Point location) {
        if (!self || !self->panel_ || !self->panel_->isVisible())
            return;
        // A press on the status item is left to statusClicked. Hiding the panel here would make
        // the click that follows find it closed and open it again.
        const bool onItem = self->statusItem_ && self->statusItem_->screenFrame() && self->statusItem_->screenFrame()->contains(location);
        if (!self->panel_->frame().contains(location) && !onItem)
            self->panel_->hide();
    });
}

void AppController::registerHotKey()
{
    QPointer<AppController> self(this);
    Dispatch& dispatch = platform_.dispatch;
    // The search opens from a step posted to the dispatcher, not from inside the hot key's
    // handler.
    hotKeyRef_ = platform_.hotKeys.registerHotKey(searchHotKey(), [self, &dispatch] {
        dispatch.async([self] {
            if (self)
                self->showSearch();
        });
    });
}

}  // namespace lilanbao
