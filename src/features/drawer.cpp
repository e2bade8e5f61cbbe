/*
 * Runs the menu bar status item and the panel of collected icons that opens beneath it. A click on
 * the item leads to a menu, to a temporary reveal of the collected icons, or to the panel, which
 * is drawn, placed on the item's screen and then shown. Updates to a hidden panel only mark it
 * stale; it is drawn when it is next shown or asked for. What is chosen inside the panel is passed
 * on to the opening and sheet features. makePanel has to run before anything can open, and drawer_
 * points into panel_, so the two are set and cleared together.
 */
#include "features/drawer.h"

#include "drawer/collection_drawer.h"
#include "drawer/tray_icon_button.h"
#include "features/drawer_on_hover.h"
#include "features/icons_that_do_not_fit.h"
#include "features/opening_items.h"
#include "features/organization_sheets.h"
#include "features/temporary_reveals.h"
#include "layout/added_applications.h"
#include "layout/ordering.h"
#include "layout/positions.h"
#include "platform/dispatch.h"
#include "platform/event_monitors.h"
#include "settings/store.h"
#include "visibility/native_visibility.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QWindow>

#include <map>
#include <string>

namespace lilanbao {
namespace {

// In seconds; opening the panel on a scan older than this also asks for a refresh.
constexpr double panelRescanAge = 15.0;
constexpr double screenMargin = 12.0;
constexpr double gapBelowItem = 10.0;
// Width limit handed to the drawer when neither the item's screen nor the main screen gives a
// visible frame.
constexpr double noScreenWidth = 776;

}  // namespace

Drawer::Drawer(Services services, Questions questions, Consequences consequences)
    : services_(services)
    , questions_(std::move(questions))
    , consequences_(std::move(consequences))
{
}

// Lets go of both handles stored by installDismissMonitors; the panel and the status item stay as
// they are.
void Drawer::stop()
{
    panelDismissMonitor_.reset();
    panelLocalDismissMonitor_.reset();
}

// drawer_ is cleared first because it points into the panel and would dangle once that is gone.
// Code that finds drawer_ set relies on panel_ being set too.
void Drawer::destroyPanel()
{
    drawer_ = nullptr;
    panel_.reset();
}

void Drawer::hidePanel()
{
    if (panel_)
        panel_->hide();
}

void Drawer::showSettings()
{
    hidePanel();
    consequences_.showWindow();
}

bool Drawer::panelVisible() const
{
    return panel_ && panel_->isVisible();
}

// False while there is no status item or the item has no frame on screen.
bool Drawer::onStatusItem(Point at) const
{
    const auto frame = statusItem_ ? statusItem_->screenFrame() : std::nullopt;
    return frame && frame->contains(at);
}

// Only a drawer that already exists needs telling; makePanel hands the current painter to a new
// one.
void Drawer::iconPainterChanged()
{
    if (drawer_)
        drawer_->setIconPainter(services_.iconPainter);
}

// Zero brings the usage hint back; 3 gives “理栏宝：3 项新图标待整理”. The count is not remembered, so a call
// before createStatusItem has no effect.
void Drawer::setPendingIcons(std::size_t pending)
{
    if (statusItem_)
        statusItem_->setToolTip(pending > 0 ? "理栏宝：" + std::to_string(pending) + " 项新图标待整理"
                                            : "理栏宝：点击打开收纳栏，按住 Option 点击临时显示收纳图标");
}

void Drawer::createStatusItem()
{
    statusItem_ = services_.statusBar.createStatusItem();
    // Without either symbol the item has no image; the system draws its title instead.
    if (!statusItem_->setSymbol("tray.and.arrow.down", "理栏宝")) {
        [[maybe_unused]] const bool fallback = statusItem_->setSymbol("square.stack.3d.up", "理栏宝");
    }
    statusItem_->setToolTip("理栏宝：点击打开收纳栏，按住 Option 点击可在菜单栏临时显示收纳图标");
    statusItem_->setClickHandler([self = QPointer<Drawer>(this)](MouseButton button, ModifierFlags modifiers) {
        if (self)
            self->statusClicked(button, modifiers);
    });
}

void Drawer::statusClicked(MouseButton button, ModifierFlags modifiers)
{
    if (button == MouseButton::right) {
        const QPointer<Drawer> self(this);
        // Each menu action checks the guarded pointer when it runs, so an entry chosen after this
        // object is gone does nothing.
        const auto call = [self](std::function<void(Drawer&)> action) {
            return [self, action = std::move(action)] {
                if (self)
                    action(*self);
            };
        };
        std::vector<MenuEntry> entries;
        entries.push_back({"打开收纳图标", "", true, false, call([](Drawer& drawer) { drawer.showPanel(); })});
        entries.push_back({"设置理栏宝", "", true, false, call([](Drawer& drawer) { drawer.showSettings(); })});
        entries.push_back(MenuEntry::separator());
        entries.push_back({"检查更新…", "", questions_.canCheckForUpdates(), false,
                           call([](Drawer& drawer) { drawer.consequences_.checkForUpdates(); })});
        entries.push_back({"关于理栏宝…", "", true, false, call([](Drawer& drawer) { drawer.consequences_.showAbout(); })});
        entries.push_back(MenuEntry::separator());
        entries.push_back({"退出理栏宝", "", true, false, call([](Drawer& drawer) { drawer.consequences_.quit(); })});
        statusItem_->popUpMenu(entries);
        return;
    }
    // When switching is not possible, an Option click falls through and acts as a plain click on
    // the drawer.
    if (modifiers.option && questions_.canSwitch()) {
        TemporaryReveals& reveals = services_.reveals;
        if (reveals.revealed())
            reveals.hideAgain();
        else
            reveals.revealCollected();
        return;
    }
    // The drawer opened under the pointer just before this click: the click meant to open it.
    if (services_.drawerOnHover.keepOpen()) {
        // The panel is already showing, so it only needs the keyboard; toggling would close it.
        panel_->takeKeyboard();
        return;
    }
    togglePanel();
}

// Used to convert between Qt's coordinates, which grow downwards, and screen space, which grows
// upwards. It comes to 0 when no screen is known.
double Drawer::screenHeight() const
{
    // Screen space has its origin at the bottom left of the main screen.
    if (const auto main = services_.statusBar.mainScreenBounds())
        return main->height;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->geometry().height();
    return 0;
}

void Drawer::togglePanel()
{
    if (!panel_)
        return;
    if (panel_->isVisible()) {
        panel_->hide();
        return;
    }
    showPanelUnderItem(true);
}

// Does nothing when the panel is already visible, not even handing it the keyboard. Drawing comes
// before the frame is read, because drawing sets the panel's size and the placement depends on it.
void Drawer::showPanelUnderItem(bool takeKeyboard)
{
    if (!panel_ || panel_->isVisible())
        return;
    drawPanel();
    // The panel does not wait for the refresh: it opens with the items of the last scan.
    if (questions_.secondsSinceScan() > panelRescanAge)
        consequences_.refresh();

    const Rect frame = panel_->frame();
    const std::optional<Rect> item = statusItem_ ? statusItem_->screenFrame() : std::nullopt;
    if (item) {
        // The item's own screen comes first, so on a second display the panel stays beside the
        // item that was clicked.
        const Rect screen = statusItem_->screenBounds().value_or(services_.statusBar.mainScreenBounds().value_or(*item));
        // Centres the panel under the item, then keeps it inside the margins. On a screen 1440
        // wide starting at 0, a 300 wide panel under a 24 wide item at 1000 lands at 862; with the
        // item at 1400 it would be 1262 and is pulled back to 1128. The right edge is checked
        // last, so it wins when the panel is too wide for both margins.
        double x = item->x + item->width / 2 - frame.width / 2;
        if (x <= screen.x + screenMargin)
            x = screen.x + screenMargin;
        if (screen.maxX() - frame.width - screenMargin < x)
            x = screen.maxX() - frame.width - screenMargin;
        // Y grows upwards, so the panel's origin is its bottom edge: an item at 876 and a panel
        // 400 high give 466. A panel too tall for the space is raised to the bottom margin and may
        // then reach over the item.
        double y = item->y - frame.height - gapBelowItem;
        if (screen.y + screenMargin > y)
            y = screen.y + screenMargin;
        panel_->setFrame({x, y, frame.width, frame.height}, screenHeight());
    } else {
        // Centred on the main screen.
        Rect screen{0, 0, 0, screenHeight()};
        if (const auto main = services_.statusBar.mainScreenBounds())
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

// Two monitors close the panel on a click elsewhere. The global one gets no location and hides the
// panel unless the opening feature claims the click as its own; it defers that to the dispatch
// queue and checks again there that this object still exists.
void Drawer::installDismissMonitors()
{
    QPointer<Drawer> self(this);
    Dispatch& dispatch = services_.dispatch;
    panelDismissMonitor_ = services_.eventMonitors.addGlobalMouseDownMonitor([self, &dispatch] {
        dispatch.async([self, &dispatch] {
            if (!self)
                return;
            if (self->services_.opening.takeOwnClick(dispatch.uptime()))
                return;
            if (self->panel_)
                self->panel_->hide();
        });
    });
    panelLocalDismissMonitor_ = services_.eventMonitors.addLocalMouseDownMonitor([self](Point location) {
        if (!self || !self->panel_ || !self->panel_->isVisible())
            return;
        // A click on the status item is left to its click handler. Were the panel hidden here
        // first, togglePanel would find it closed and open it again.
        const bool onItem = self->statusItem_ && self->statusItem_->screenFrame() && self->statusItem_->screenFrame()->contains(location);
        if (!self->panel_->frame().contains(location) && !onItem)
            self->panel_->hide();
    });
}

void Drawer::makePanel()
{
    panel_ = std::make_unique<DrawerPanel>();
    drawer_ = panel_->drawer();
    drawer_->setIconPainter(services_.iconPainter);
    // Connections end with this object (the receiver), so nothing reaches it once it is gone.
    connect(drawer_, &CollectionDrawer::openRequested, this,
            [this](const BarItemPtr& item, QWidget* button) { services_.opening.activate(item, anchorOf(button)); });
    connect(drawer_, &CollectionDrawer::settingsRequested, this, &Drawer::showSettings);
    connect(drawer_, &CollectionDrawer::editGroupsRequested, this, [this] { services_.sheets.editGroupsClicked(); });
    connect(drawer_, &CollectionDrawer::arrivalsRequested, this, [this] { services_.sheets.reviewArrivalsClicked(); });
    connect(drawer_, &CollectionDrawer::sizeChanged, this, &Drawer::panelSizeChanged);
    updatePanel();
}

// Call it after anything the drawer shows has changed; for a hidden panel it costs no more than
// setting a flag.
void Drawer::updatePanel()
{
    if (!drawer_)
        return;
    // A hidden panel is seen by nobody: redrawing it for every scan and every switch write would
    // cost each change its cells.
    if (!panel_->isVisible()) {
        panelStale_ = true;
        return;
    }
    drawPanel();
}

// Draws a stale panel before handing it out, so callers do not see contents from before the last
// update; null while there is no panel.
DrawerPanel* Drawer::panel()
{
    bringPanelUpToDate();
    return panel_.get();
}

CollectionDrawer* Drawer::drawer()
{
    bringPanelUpToDate();
    return drawer_;
}

void Drawer::bringPanelUpToDate()
{
    if (panelStale_)
        drawPanel();
}

// Rebuilds the drawer's contents from the store, the last scan and the switches, then fits the
// panel to the drawer's size hint. The stale mark is cleared even when there is no drawer, since a
// new panel is marked again by makePanel.
void Drawer::drawPanel()
{
    panelStale_ = false;
    if (!drawer_)
        return;
    const Settings& settings = services_.store.value();
    std::map<std::string, std::string> groupKeys;
    // Several icons of one application share a bundle identifier and so a single entry; emplace
    // keeps the first.
    for (const BarItemPtr& item : services_.scan.items())
        groupKeys.emplace(item->bundleID, groupKey(settings, item->bundleID));
    std::optional<Rect> visible = statusItem_ ? statusItem_->screenVisibleFrame() : std::nullopt;
    if (!visible)
        visible = services_.statusBar.mainScreenVisibleFrame();
    // 24 is the screen margin on both sides, so a visible width of 1440 leaves 1416 for the
    // drawer.
    const double maxWidth = visible ? visible->width - 24 : noScreenWidth;
    const Profile& profile = activeProfile(settings);
    const int pending = settings.additions ? static_cast<int>(settings.additions->catalog.pending.size()) : 0;

    drawer_->update(collectedItems(settings, services_.scan.items(), services_.visibility.unconcealedBundles()),
                    profile.organization.value_or(CollectionOrganization{}), std::move(groupKeys), pending, maxWidth,
                    services_.iconsThatDoNotFit.icons());
    const QSize size = drawer_->sizeHint();
    panel_->setContentSize(size.width(), size.height());
}

void Drawer::panelSizeChanged(QSize size)
{
    if (!panel_)
        return;
    const Rect old = panel_->frame();
    if (panel_->isVisible()) {
        // Keep the top-left corner where it was; the panel grows downwards.
        panel_->setFrame({old.x, old.maxY() - size.height(), static_cast<double>(size.width()), static_cast<double>(size.height())},
                         screenHeight());
    } else {
        panel_->setContentSize(size.width(), size.height());
    }
}

// Gives the point below the button's middle, or nothing when the button is null or its window has
// no native handle or screen yet. On a screen 900 high, a 32 by 32 button at (200, 100) has its
// bottom at 768 in screen space, so the anchor is (216, 764).
std::optional<PopupAnchor> Drawer::anchorOf(QWidget* button) const
{
    if (!button || !button->window() || !button->window()->windowHandle() || !button->window()->windowHandle()->screen())
        return std::nullopt;
    const QRect rect(button->mapToGlobal(QPoint(0, 0)), button->size());
    // Screen space has its origin at the bottom left; the anchor sits 4 points below the icon.
    const double bottom = screenHeight() - (rect.y() + rect.height());
    return PopupAnchor{{rect.x() + rect.width() / 2.0, bottom - 4}};
}

// The check for a hidden panel means togglePanel can only open here, never close.
void Drawer::openDrawer()
{
    if (panel_ && !panel_->isVisible())
        togglePanel();
}

// Opens the drawer and puts the focus on the first icon that did not fit in the preview, using the
// preview's count as the cell's position.
void Drawer::showIconsBeyondPreview(std::size_t previewCount)
{
    if (!drawer_ || !panel_)
        return;
    bringPanelUpToDate();
    // The first tab holds every collected icon; a group tab used last may hold none of the
    // icons the preview leaves out.
    drawer_->tabs()->setCurrentIndex(0);
    if (!panel_->isVisible())
        showPanelUnderItem(true);
    // Looked up only after the panel is shown, because showing it redraws the drawer.
    TrayIconButton* first = drawer_->cellButton(previewCount);
    if (!first || first->isHidden())
        return;
    first->setFocus(Qt::TabFocusReason);
    // Scrolls the nearest enclosing scroll area and stops there, so an icon further down is in
    // view when it gets the focus.
    for (QWidget* above = first->parentWidget(); above; above = above->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(above)) {
            scroll->ensureWidgetVisible(first);
            break;
        }
}

}  // namespace lilanbao
