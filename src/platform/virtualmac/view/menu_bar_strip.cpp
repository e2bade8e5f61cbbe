/*
 * Draws the virtual Mac's menu bar across the top of the host screen and turns mouse, wheel and
 * keyboard input on it into calls on the session. sync() is the hub: the session's change
 * observer, focus changes and a timer lead to it, and it refreshes the cached bar, tells the
 * session whether the program is front and shows menus opened by other means. entries() gives one
 * ordered list of what can be reached, which painting the highlight, clicks and the keyboard walk
 * share, and open() carries out the choice. Edits from the gear menu go through changeScenario(),
 * which applies, saves and syncs. Menus run in nested event loops, so many are started from a zero
 * timer and menuShowing_ keeps an item's menu from opening twice.
 */
#include "platform/virtualmac/view/menu_bar_strip.h"

#include "platform/qt/non_activating_panel.h"
#include "platform/virtualmac/view/virtual_icon_painter.h"
#include "platform/virtualmac/virtual_mac.h"
#include "platform/virtualmac/virtual_status_bar.h"

#include "platform/virtualmac/view/menu_bar_strip_accessible.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <utility>

namespace lilanbao::virtualmac {
namespace {

constexpr int stripHeight = 24;
constexpr int gearWidth = 28;
// With a 28-wide gear the titles begin at 38, past the gear entry's clickable area, which ends at
// 34.
constexpr int titlesStart = gearWidth + 10;
// A 14-inch MacBook Pro's camera housing, in points.
constexpr double cameraHousingWidth = 190;
// Added once to the measured text width; as titles are drawn centred, 9 falls on each side.
constexpr int titlePadding = 18;

// Compares just what decides a repaint. The four-iterator std::equal also returns false when the
// lengths differ. A menu opening or closing is not counted here, because sync() reads menuOpen
// from the fresh bar itself.
bool sameBar(const std::vector<Session::VisibleItem>& a, const std::vector<Session::VisibleItem>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.appId == y.appId && x.title == y.title && x.frame == y.frame && x.covered == y.covered;
    });
}

// Builds the menu recursively and records, for each entry that can be chosen, its indices from the
// top level down. Separators take an index too: in [A, separator, B with X and Y], Y gets {2, 1}.
// Entries that open a submenu are not recorded. Submenus are children of the returned menu, so the
// caller deletes just that one.
QMenu* buildMenu(QWidget* parent, const std::vector<ScenarioMenuItem>& entries, std::vector<int> prefix,
                 std::map<QAction*, std::vector<int>>& paths)
{
    auto* menu = new QMenu(parent);
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const ScenarioMenuItem& entry = entries[static_cast<std::size_t>(i)];
        std::vector<int> path = prefix;
        path.push_back(i);
        if (entry.separator) {
            menu->addSeparator();
        } else if (!entry.submenu.empty()) {
            QMenu* sub = buildMenu(menu, entry.submenu, path, paths);
            sub->setTitle(QString::fromStdString(entry.title));
            menu->addMenu(sub);
        } else {
            QAction* action = menu->addAction(QString::fromStdString(entry.title));
            action->setEnabled(entry.enabled);
            // A mark of any kind is shown as a check; an entry without one is not checkable, so
            // choosing it cannot leave a check behind.
            action->setCheckable(!entry.markCharacter.empty());
            action->setChecked(!entry.markCharacter.empty());
            paths[action] = path;
        }
    }
    return menu;
}

// The per-host spacing preferences as an application starting now reads them, and how many
// running applications still lay out their items with what they read when they started.
void addStatusItemSpacing(QMenu& menu, const Session& session)
{
    // Each key is shown in one of four ways: unset with the default, a real number, an integer, or
    // a note that the value is not a number. The lines are disabled entries, there to be read
    // only.
    for (const std::string_view key : {StatusItemSpacing::spacingKey, StatusItemSpacing::paddingKey}) {
        const auto value = session.hostGlobalValue(key);
        const double* number = value ? std::get_if<double>(&*value) : nullptr;
        const std::int64_t* integer = value ? std::get_if<std::int64_t>(&*value) : nullptr;
        const QString shown = !value ? QStringLiteral("未设置（默认 %1）").arg(StatusItemSpacing::defaultValue)
            : number                 ? QString::number(*number)
            : integer                ? QString::number(*integer)
                                     : QStringLiteral("不是数值（按默认）");
        menu.addAction(QString::fromUtf8(key.data(), static_cast<int>(key.size())) + QStringLiteral("：") + shown)->setEnabled(false);
    }
    const StatusItemSpacing now = session.statusItemSpacing();
    const auto running = session.runningProcesses();
    // A process keeps the spacing it read at its start, so those that differ from the current
    // values are the ones still laid out the old way.
    const auto older = std::count_if(running.begin(), running.end(), [&](const Session::ProcessInfo& p) { return !(p.spacing == now); });
    menu.addSeparator();
    menu.addAction(older == 0 ? QStringLiteral("运行中的应用都按这两个值排列")
                              : QStringLiteral("%1 个应用仍按启动时读到的值排列，重新打开或注销后生效").arg(older))
        ->setEnabled(false);
}

}  // namespace

MenuBarStrip::MenuBarStrip(VirtualMac& mac, VirtualStatusBar& statusBar, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
    , mac_(mac)
    , statusBar_(statusBar)
{
    MenuBarStripAccessible::install();
    setWindowTitle(QStringLiteral("虚拟 Mac 菜单栏"));
    // Keys typed here reach the virtual Mac (its global hot keys), as on a Mac's menu bar.
    setFocusPolicy(Qt::ClickFocus);
    // Pointer movements over the strip reach the pointer monitors, as the menu bar's do on a Mac.
    setMouseTracking(true);
    // The application-wide context lets Ctrl+F2 work from whichever of this process's windows has
    // the keyboard, not from the strip alone.
    auto* toStrip = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2), this);
    toStrip->setContext(Qt::ApplicationShortcut);
    connect(toStrip, &QShortcut::activated, this, &MenuBarStrip::takeKeyboard);
    // The strip is as wide as the host screen, while item frames are in the virtual display's
    // points. The ratio of the two widths converts between them: on a 1920-wide strip with a
    // 1512-point display, x = 756 is drawn at 960.
    if (const auto display = mac_.session().mainDisplay())
        displayWidth_ = display->bounds.width;
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1512, 982);
    setGeometry(screen.x(), screen.y(), screen.width(), stripHeight);

    // Menus of this program's status item open as real menus under the item.
    statusBar_.menuPresenter = [this](const std::vector<MenuEntry>& entries, const Rect&) {
        // The menu can live on the stack because exec() below returns only once it has closed. An
        // entry without an action is still listed, but choosing it does nothing.
        QMenu menu(this);
        for (const MenuEntry& entry : entries) {
            if (entry.isSeparator()) {
                menu.addSeparator();
                continue;
            }
            QAction* action = menu.addAction(QString::fromStdString(entry.title));
            action->setEnabled(entry.enabled);
            action->setCheckable(entry.checked);
            action->setChecked(entry.checked);
            if (entry.action)
                connect(action, &QAction::triggered, this, entry.action);
        }
        // Used when the session has no frame for the program's item: the menu then opens 200
        // pixels in from the right end.
        QPoint at = mapToGlobal(QPoint(width() - 200, stripHeight));
        if (const auto frame = mac_.session().ownStatusItemFrame())
            at = mapToGlobal(QPoint(static_cast<int>(frame->x * width() / displayWidth_), stripHeight));
        menu.exec(at);
    };

    // The system's Login Items settings open as a menu under the gear, once the asker is done.
    mac_.loginItems().settingsPresenter = [this] { QTimer::singleShot(0, this, &MenuBarStrip::showLoginItemsSettings); };

    // The program comes front when one of its windows gets the focus; the strip, pop-up menus
    // and non-activating panels (the drawer) do not change which application is front.
    // Closing its last window leaves the program front, as a Mac leaves an application active:
    // its menus stay, and the strip takes the keyboard so that its key equivalents (⌘, for the
    // settings) still arrive. It stops being front when the keyboard goes to another
    // application's window, outside this process.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Three cases matter: focus reached a window of this process, the strip lost it to
        // something outside, or the program's last window lost it to something outside. Focus on
        // the strip or a popup falls through the first case without changing anything, so the
        // remembered window stays.
        if (now) {
            QWidget* window = now->window();
            if (window != this && window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip
                && !isNonActivatingPanel(window)) {
                // From here on the window's own visibility keeps the program front, so the flag
                // for a closed last window is no longer needed.
                lastProgramWindow_ = window;
                programStaysFront_ = false;
            }
        } else if (old && old->window() == this) {
            programStaysFront_ = false;
        } else if (old && old->window() == lastProgramWindow_) {
            // The window loses the keyboard before it is hidden; look once it is.
            QTimer::singleShot(0, this, [this] {
                // A window that is still visible means the person merely switched away, and an
                // active window means the keyboard stayed in this process. Only a hidden window
                // with nothing else active counts as closing the last one.
                if (lastProgramWindow_ && !lastProgramWindow_->isVisible() && !QApplication::activeWindow()) {
                    // Set before the strip takes the keyboard, so that a sync() caused by that
                    // focus change already finds the program front.
                    programStaysFront_ = true;
                    holdKeyboardForProgram();
                    sync();
                }
            });
        }
        sync();
    });

    // Nothing is polled: the strip redraws when the session says something changed.
    QPointer<MenuBarStrip> self(this);
    // The id is kept for the destructor to remove the observer. The callback holds a guarded
    // pointer, not `this`, so a call arriving after the strip is gone does nothing.
    changeObserver_ = mac_.session().addChangeObserver([self] {
        if (self)
            self->sync();
    });
    frontWatch_ = new QTimer(this);
    // A window can be hidden without a focus change or a change in the session, and programFront()
    // depends on its visibility. The timer catches that within half a second; sync() runs it only
    // while the program is front.
    frontWatch_->setInterval(500);
    connect(frontWatch_, &QTimer::timeout, this, &MenuBarStrip::sync);
    sync();
}

MenuBarStrip::~MenuBarStrip()
{
    // QWidget's destructor hands the focus on and so tells of a focus change; by then this
    // strip's own members are gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // The presenter captures this strip, so it must not stay installed once the strip is gone.
    mac_.loginItems().settingsPresenter = nullptr;
    mac_.session().removeObserver(changeObserver_);
}

// Brings the strip in line with the session and may be called at any time, since it repaints only
// on a difference. The front state must be told to the session before the bar is read: it decides
// which menus lie on the left, and so which items are covered.
void MenuBarStrip::sync()
{
    // The program's menus cover the left of the bar while one of its windows is front.
    mac_.session().setProgramFront(programFront());
    auto bar = mac_.session().menuBar();
    if (!sameBar(bar, shown_)) {
        shown_ = bar;
        update();
    }
    // The cached flag flips only on a real change, so key equivalents are added once when the
    // program comes front and removed once when it stops being so.
    if (programFront() != shownProgramFront_) {
        shownProgramFront_ = !shownProgramFront_;
        carryKeyEquivalents(shownProgramFront_);
        update();
    }
    if (shownProgramFront_ != frontWatch_->isActive())
        shownProgramFront_ ? frontWatch_->start() : frontWatch_->stop();
    // A menu opened through accessibility (a press from the program, a synthetic click) is shown
    // as if the person had clicked the item.
    if (menuShowing_)
        return;
    for (const Session::VisibleItem& item : bar)
        if (item.menuOpen && !item.own && !item.covered) {
            // Set before the timer fires, so another sync() in between does not queue the same
            // menu again. The showing itself waits for the event loop because it blocks until the
            // menu closes, and the item is captured by value because `bar` ends with this call.
            menuShowing_ = true;
            QTimer::singleShot(0, this, [this, item] { showItemMenu(item, true); });
            return;
        }
}

bool MenuBarStrip::programFront() const
{
    // Either a shown window of the program or the flag left by closing its last one is enough.
    return (lastProgramWindow_ && lastProgramWindow_->isVisible()) || programStaysFront_;
}

void MenuBarStrip::holdKeyboardForProgram()
{
    // No entry is chosen: the keys are the program's, not a walk through the strip.
    if (QWindow* window = windowHandle())
        window->requestActivate();
    // Without this, focusInEvent() would take up an entry remembered from an earlier keyboard walk
    // and highlight it.
    resumeEntry_ = -1;
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void MenuBarStrip::carryKeyEquivalents(bool front)
{
    // A key equivalent of the program's main menu acts while a shown window carries it; the
    // strip carries them while the program is front, whether or not one of its windows is shown.
    QMenuBar* own = ownMainMenu_ ? ownMainMenu_() : nullptr;
    if (!own)
        return;
    // The search is recursive, so it also finds actions owned by the menus below the bar. They
    // stay owned by those menus; the strip only adds and removes its association with them.
    for (QAction* entry : own->findChildren<QAction*>()) {
        if (entry->shortcut().isEmpty())
            continue;
        if (front)
            addAction(entry);
        else
            removeAction(entry);
    }
}

// Gives the titles left of the items from one of three sources: the program's real menus while it
// is front, the front application's name with stock titles, or the Finder's titles. Only the first
// kind has menus to open.
std::vector<MenuBarStrip::MenuTitle> MenuBarStrip::menuTitles() const
{
    std::vector<MenuTitle> titles;
    QMenuBar* own = programFront() && ownMainMenu_ ? ownMainMenu_() : nullptr;
    if (own) {
        for (QAction* entry : own->actions())
            if (entry->menu())
                titles.push_back({entry->text(), {}, entry->menu()});
    } else if (const std::optional<std::string> front = frontApplicationName()) {
        titles.push_back({QString::fromStdString(*front), {}, nullptr});
        for (const char* title : {"文件", "编辑", "显示", "窗口", "帮助"})
            titles.push_back({QString::fromUtf8(title), {}, nullptr});
    } else {
        for (const char* title : {"访达", "文件", "编辑", "显示", "前往", "窗口", "帮助"})
            titles.push_back({QString::fromUtf8(title), {}, nullptr});
    }
    QFont font = this->font();
    font.setPixelSize(13);
    int x = titlesStart;
    for (std::size_t index = 0; index < titles.size(); ++index) {
        // Must match the fonts in paintEvent(), where the first title is bold too, or the text
        // would not fit its area. Each area starts where the last ended: a first title 40 wide
        // takes 38 to 96, and the next starts at 96.
        font.setBold(index == 0);  // the application's own name
        const int width = QFontMetrics(font).horizontalAdvance(titles[index].title) + titlePadding;
        titles[index].area = QRect(x, 0, width, stripHeight);
        x += width;
    }
    return titles;
}

// Empty when the scenario has no application with the front id, which makes menuTitles() fall back
// to the Finder. The name is copied inside the callback, so no pointer into the scenario is kept
// after it returns.
std::optional<std::string> MenuBarStrip::frontApplicationName() const
{
    const std::string id = mac_.session().frontApplication();
    std::optional<std::string> name;
    mac_.session().readScenario([&](const Scenario& scenario) {
        if (const ScenarioApplication* front = scenario.application(id))
            name = front->name;
    });
    return name;
}

QRectF MenuBarStrip::housingRect() const
{
    const auto main = mac_.session().mainDisplay();
    QRectF housing;
    mac_.session().readScenario([&](const Scenario& scenario) {
        for (const ScenarioDisplay& display : scenario.displays)
            if (main && display.id == main->id && display.notch > 0) {
                const double scale = width() / displayWidth_;
                // The housing is centred: on a 1512-point display with a notch of 190 it starts at
                // 661 and ends at 851, before scaling. Without a notch the rectangle stays empty,
                // which the caller tests for.
                const double left = (display.bounds.width - display.notch) / 2;
                housing = {left * scale, 0, display.notch * scale, static_cast<double>(stripHeight)};
                return;
            }
    });
    return housing;
}

// Only the horizontal part of the frame is used and scaled; an item always takes the strip's full
// height.
QRectF MenuBarStrip::itemRect(const Session::VisibleItem& item) const
{
    const double scale = width() / displayWidth_;
    return {item.frame.x * scale, 0, item.frame.width * scale, static_cast<double>(stripHeight)};
}

// The order is gear, titles, then status items that are not covered. keyboardEntry_ and
// resumeEntry_ are indices into this list, which is rebuilt on each call and may have shrunk
// since, so users of a stored index must check it against the size.
std::vector<MenuBarStrip::Entry> MenuBarStrip::entries() const
{
    std::vector<Entry> list;
    list.push_back({Entry::Kind::gear,
                    QStringLiteral("虚拟 Mac"),
                    QStringLiteral("应用、显示器、辅助功能权限、外观、睡眠、登录项、菜单栏间距与注销"),
                    QRect(0, 0, gearWidth + 6, stripHeight),
                    true,
                    nullptr,
                    {}});
    // Titles without a menu can still be reached by keyboard, but are marked as not opening.
    for (const MenuTitle& title : menuTitles())
        list.push_back({Entry::Kind::menuTitle, title.title, {}, title.area, title.menu != nullptr, title.menu, {}});
    const VirtualStatusItem* own = statusBar_.item();
    for (const Session::VisibleItem& item : shown_) {
        if (item.covered)
            continue;
        Entry entry{Entry::Kind::statusItem,
                    QString::fromStdString(item.title),
                    QString::fromStdString(item.owner),
                    itemRect(item).toAlignedRect(),
                    true,
                    nullptr,
                    item};
        // The program's own item is named by what it tells accessibility and by its tooltip, in
        // place of the session's title and owner.
        if (item.own && own) {
            entry.name = QString::fromStdString(own->accessibilityDescription());
            entry.description = QString::fromStdString(own->toolTip());
        }
        list.push_back(std::move(entry));
    }
    return list;
}

// Opens the entry from the event loop, so the caller returns before a blocking menu starts. The
// menu could be deleted in the meantime, so it is held by a guarded pointer, and a title whose
// menu is gone is dropped.
void MenuBarStrip::activate(const Entry& entry, MouseButton button)
{
    QTimer::singleShot(0, this, [this, entry, button, menu = QPointer<QMenu>(entry.menu)] {
        if (entry.kind == Entry::Kind::menuTitle && !menu)
            return;
        // The captured entry is const and carries a raw menu pointer, so a copy is made and given
        // the guarded one.
        Entry now = entry;
        now.menu = menu;
        open(now, button, {});
    });
}

// Common end of mouse clicks and keyboard activation. Button and modifiers matter only for the
// program's own item; another application's item opens its menu whichever button was used.
void MenuBarStrip::open(const Entry& entry, MouseButton button, ModifierFlags modifiers)
{
    switch (entry.kind) {
    case Entry::Kind::gear:
        // Below the strip, as a menu bar's menus open.
        showSessionMenu(mapToGlobal(QPoint(0, stripHeight)));
        break;
    case Entry::Kind::menuTitle:
        if (entry.menu)
            entry.menu->exec(mapToGlobal(QPoint(entry.area.left(), stripHeight)));
        break;
    case Entry::Kind::statusItem:
        if (!entry.item.own)
            showItemMenu(entry.item, false);
        else if (VirtualStatusItem* own = statusBar_.item())
            own->click(button, modifiers);
        break;
    }
}

void MenuBarStrip::takeKeyboard()
{
    // Remembers where Escape returns the keyboard. When the strip is already active, the window
    // noted earlier is kept.
    if (QWidget* active = QApplication::activeWindow(); active && active != this)
        keyboardFrom_ = active;
    keyboardEntry_ = 0;
    resumeEntry_ = -1;
    if (QWindow* window = windowHandle())
        window->requestActivate();
    activateWindow();
    setFocus(Qt::ShortcutFocusReason);
    update();
}

void MenuBarStrip::keyPressEvent(QKeyEvent* event)
{
    const std::vector<Entry> list = entries();
    // A negative index means the strip has the focus without a walk in progress, as when it holds
    // the keyboard for the program, so the arrow keys are not taken.
    if (keyboardEntry_ < 0 || list.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int count = static_cast<int>(list.size());
    // Items may have gone since the last key: index 9 in a list of 6 becomes 5.
    const int was = std::min(keyboardEntry_, count - 1);
    int next = was;
    switch (event->key()) {
    case Qt::Key_Left:
        // Adding count first keeps the result from going negative: from entry 0 of 6, (0 + 6 - 1)
        // % 6 is 5, the last entry.
        next = (was + count - 1) % count;
        break;
    case Qt::Key_Right:
        next = (was + 1) % count;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = count - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Down:
        if (list[static_cast<std::size_t>(was)].opens) {
            // Noted before opening, since the menu may take the focus and clear keyboardEntry_;
            // focusInEvent() then takes the walk up at this entry.
            resumeEntry_ = was;
            activate(list[static_cast<std::size_t>(was)]);
        }
        return;
    case Qt::Key_Escape:
        keyboardEntry_ = -1;
        resumeEntry_ = -1;
        update();
        // The keyboard goes back to the window it came from.
        if (keyboardFrom_ && keyboardFrom_->isVisible()) {
            if (QWindow* window = keyboardFrom_->windowHandle())
                window->requestActivate();
            keyboardFrom_->activateWindow();
        } else {
            clearFocus();
        }
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    keyboardEntry_ = next;
    update();
    MenuBarStripAccessible::focusMoved(this, next);
}

void MenuBarStrip::focusInEvent(QFocusEvent* event)
{
    // Resumes a walk that focusOutEvent() ended while a menu was open. When the focus went and
    // came back for a popup, keyboardEntry_ was never cleared and there is nothing to restore. The
    // size check covers an entry that vanished meanwhile.
    if (resumeEntry_ >= 0 && keyboardEntry_ < 0 && event->reason() != Qt::PopupFocusReason
        && resumeEntry_ < static_cast<int>(entries().size())) {
        // The exchange uses the remembered entry up, so a later, unrelated focus does not start a
        // walk.
        keyboardEntry_ = std::exchange(resumeEntry_, -1);
        update();
        MenuBarStripAccessible::focusMoved(this, keyboardEntry_);
    }
    QWidget::focusInEvent(event);
}

void MenuBarStrip::focusOutEvent(QFocusEvent* event)
{
    // A menu opened from the keyboard borrows the focus and gives it back.
    if (event->reason() != Qt::PopupFocusReason && keyboardEntry_ >= 0) {
        keyboardEntry_ = -1;
        update();
    }
    QWidget::focusOutEvent(event);
}

// Paints back to front: background, keyboard highlight, gear and titles, housing, then items. The
// highlight must come before the text it lies under, and the housing after the titles so that it
// hides any reaching into it.
void MenuBarStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(236, 236, 240));
    painter.setPen(QColor(200, 200, 205));
    painter.drawLine(0, height() - 1, width(), height() - 1);

    if (keyboardEntry_ >= 0 && hasFocus()) {
        const std::vector<Entry> list = entries();
        if (keyboardEntry_ < static_cast<int>(list.size())) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(10, 132, 255, 70));
            painter.drawRoundedRect(QRectF(list[static_cast<std::size_t>(keyboardEntry_)].area).adjusted(1, 2, -1, -2), 4, 4);
        }
    }

    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(6, 0, gearWidth, stripHeight), Qt::AlignCenter, QStringLiteral("⚙"));
    const std::vector<MenuTitle> titles = menuTitles();
    for (std::size_t index = 0; index < titles.size(); ++index) {
        font.setBold(index == 0);
        painter.setFont(font);
        painter.drawText(titles[index].area, Qt::AlignCenter, titles[index].title);
    }
    font.setBold(false);

    // The camera housing: nothing is drawn in it, as on a MacBook's display.
    if (const auto housing = housingRect(); !housing.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        // The rectangle begins 8 above the strip, so its upper rounded corners are cut off and
        // only the lower two show.
        painter.drawRoundedRect(housing.adjusted(0, -8, 0, 0), 8, 8);
    }

    for (const Session::VisibleItem& item : shown_) {
        if (item.covered)
            continue;  // behind the front application's menus or in the camera housing
        const QRectF area = itemRect(item);
        if (item.width > 34 && !item.own) {
            // Text items show their text, as menu bar extras with titles do; with a tighter
            // spacing the frame may be narrower than the text, which then is drawn smaller.
            painter.setPen(Qt::black);
            const QString title = QString::fromStdString(item.title);
            font.setPixelSize(12);
            // Tries 12, 11, 10 and then 9 pixels; text still too wide at 9 is shortened with an
            // ellipsis below.
            while (font.pixelSize() > 9 && QFontMetricsF(font).horizontalAdvance(title) > area.width())
                font.setPixelSize(font.pixelSize() - 1);
            painter.setFont(font);
            painter.drawText(area, Qt::AlignCenter,
                             painter.fontMetrics().elidedText(title, Qt::ElideRight, static_cast<int>(area.width())));
            continue;
        }
        // Never wider than its frame, so that icons a tight spacing puts close do not overlap.
        const int side = std::clamp(static_cast<int>(area.width()), 8, 16);
        const VirtualStatusItem* own = item.own ? statusBar_.item() : nullptr;
        const QPixmap image = own ? paintSymbol(own->symbol(), side) : paintIcon(item.icon, side);
        // Centres the icon on y = 12 whatever its size: a side of 11 is drawn from 4 + 2.5 = 6.5
        // down to 17.5.
        painter.drawPixmap(QPointF(area.center().x() - side / 2.0, 4 + (16 - side) / 2.0), image);
    }
}

void MenuBarStrip::wheelEvent(QWheelEvent* event)
{
    // A notch of a wheel is 120; a trackpad gives finer steps.
    const double lines = event->angleDelta().y() / 120.0;
    // A purely horizontal scroll has no vertical delta and is not reported.
    if (lines == 0)
        return;
    // The reverse of the drawing scale, from strip pixels to display points; the lower bound of 1
    // avoids dividing by zero. The point reported here keeps y counted down from the top, unlike
    // screenPoint().
    const double scale = displayWidth_ / std::max(1, width());
    mac_.session().reportScroll({event->position().x() * scale, event->position().y()}, lines);
    event->accept();
}

// Converts a strip position to screen points with y counted up from the bottom: on a display 982
// high, a point 24 below the top has y = 958. Only x is scaled.
Point MenuBarStrip::screenPoint(QPointF at) const
{
    const double scale = displayWidth_ / std::max(1, width());
    const double height = mac_.session().mainDisplay() ? mac_.session().mainDisplay()->bounds.height : 0;
    return {at.x() * scale, height - at.y()};
}

void MenuBarStrip::mouseMoveEvent(QMouseEvent* event)
{
    // Movements with a button held are drags and are left out, as LocalClickReporter does for the
    // program's windows.
    if (event->buttons() == Qt::NoButton)
        mac_.session().reportPointerMoved(screenPoint(event->position()));
    QWidget::mouseMoveEvent(event);
}

void MenuBarStrip::leaveEvent(QEvent* event)
{
    // The strip stands at the top of the screen, so a pointer leaving it went below the menu
    // bar; where exactly is for the window it entered to report.
    const QPointF at = mapFromGlobal(QCursor::pos());
    // The point is put one past the lower edge, at 25, and x is kept within the strip, so a
    // pointer that left quickly or sideways still counts as just below the bar.
    mac_.session().reportPointerMoved(screenPoint({std::clamp<double>(at.x(), 0, width() - 1), stripHeight + 1.0}));
    QWidget::leaveEvent(event);
}

void MenuBarStrip::mousePressEvent(QMouseEvent* event)
{
    for (const Entry& entry : entries()) {
        // Status items are tested against their exact fractional rectangle. Their entry areas are
        // rounded outwards to whole pixels, so neighbours may overlap there and the first would
        // win a click meant for the second.
        const bool hit = entry.kind == Entry::Kind::statusItem ? itemRect(entry.item).contains(event->position())
                                                               : entry.area.contains(event->position().toPoint());
        if (!hit)
            continue;
        // Ctrl stands for Command and Alt for Option, as elsewhere on this keyboard.
        ModifierFlags modifiers;
        modifiers.option = event->modifiers().testFlag(Qt::AltModifier);
        modifiers.command = event->modifiers().testFlag(Qt::ControlModifier);
        modifiers.shift = event->modifiers().testFlag(Qt::ShiftModifier);
        open(entry, event->button() == Qt::RightButton ? MouseButton::right : MouseButton::left, modifiers);
        return;
    }
}

// Shows another application's item menu and reports the choice to the session. It blocks until the
// menu closes; menuShowing_ stays set for that time, so the sync() that follows a press does not
// open a second copy.
void MenuBarStrip::showItemMenu(const Session::VisibleItem& item, bool alreadyOpen)
{
    menuShowing_ = true;
    // The same point finds the item when opening and when finishing, so the session gets both
    // calls for one place.
    const Point center{item.frame.x + item.frame.width / 2, item.frame.y + item.frame.height / 2};
    // A menu the program opened is only drawn: a press here would be a click of the person's,
    // which closes the program's drawer.
    const auto entries = alreadyOpen ? mac_.session().openMenuAt(center) : mac_.session().pressItemAt(center);
    // The session may have no menu to give there. The flag must be reset on this way out too, or
    // sync() would show no later menu.
    if (!entries) {
        menuShowing_ = false;
        return;
    }
    std::map<QAction*, std::vector<int>> paths;
    QMenu* menu = buildMenu(this, *entries, {}, paths);
    // An entry pressed through accessibility is triggered without ending the menu's loop: it
    // counts as chosen all the same, and the menu closes.
    QAction* triggered = nullptr;
    // Capturing the local by reference works because the menu is deleted before this function
    // returns.
    connect(menu, &QMenu::triggered, menu, [&triggered, menu](QAction* action) {
        triggered = action;
        menu->close();
    });
    QAction* chosen = menu->exec(mapToGlobal(itemRect(item).bottomLeft().toPoint()));
    if (!chosen)
        chosen = triggered;
    // With nothing chosen the lookup finds no entry and an empty path is passed, so the session is
    // told of the end of the menu either way.
    const auto path = paths.find(chosen);
    mac_.session().finishMenuAt(center, path == paths.end() ? std::vector<int>{} : path->second);
    delete menu;
    menuShowing_ = false;
}

// Every scenario edit from the gear menu passes through here. The change is made on a copy and
// handed back whole; saveScenario() takes no scenario, so the edit has to be applied first.
void MenuBarStrip::changeScenario(const std::function<void(Scenario&)>& change)
{
    Scenario scenario = mac_.session().scenario();
    change(scenario);
    mac_.session().applyScenario(scenario);
    mac_.saveScenario();
    sync();
}

void MenuBarStrip::showSessionMenu(const QPoint& at)
{
    QMenu menu(this);
    const Scenario scenario = mac_.session().scenario();
    QMenu* apps = menu.addMenu(QStringLiteral("应用"));
    for (const ScenarioApplication& app : scenario.applications) {
        QAction* action =
            apps->addAction((app.running ? QStringLiteral("退出 ") : QStringLiteral("启动 ")) + QString::fromStdString(app.name));
        // Handlers keep an id and the state shown in the label, not references into the local
        // snapshot. They find the application again in a fresh copy and set the state opposite to
        // the one shown.
        const std::string id = app.id;
        const bool running = app.running;
        connect(action, &QAction::triggered, this,
                [this, id, running] { changeScenario([&](Scenario& s) { s.application(id)->running = !running; }); });
        if (app.running) {
            // A running application is running before and after a relaunch, so the request is made
            // by raising a count instead.
            QAction* relaunch = apps->addAction(QStringLiteral("重新启动 ") + QString::fromStdString(app.name));
            connect(relaunch, &QAction::triggered, this,
                    [this, id] { changeScenario([&](Scenario& s) { ++s.application(id)->relaunchCount; }); });
        }
    }
    const bool external =
        std::any_of(scenario.displays.begin(), scenario.displays.end(), [](const ScenarioDisplay& d) { return !d.builtIn; });
    QAction* display = menu.addAction(external ? QStringLiteral("断开外接显示器") : QStringLiteral("接入外接显示器"));
    connect(display, &QAction::triggered, this, [this, external] {
        // Disconnecting removes every display that is not built in; connecting adds one of 2560 by
        // 1440 whose left edge is at x = 1512.
        changeScenario([&](Scenario& s) {
            if (external)
                std::erase_if(s.displays, [](const ScenarioDisplay& d) { return !d.builtIn; });
            else
                s.displays.push_back(ScenarioDisplay{2, false, {1512, 0, 2560, 1440}, true, true});
        });
    });
    const auto builtIn =
        std::find_if(scenario.displays.begin(), scenario.displays.end(), [](const ScenarioDisplay& d) { return d.builtIn; });
    // The housing switch is offered only when there is a built-in display; it sets the notch to
    // 190 or back to 0.
    if (builtIn != scenario.displays.end()) {
        QAction* housing = menu.addAction(QStringLiteral("内建显示器有摄像头外壳"));
        housing->setCheckable(true);
        housing->setChecked(builtIn->notch > 0);
        connect(housing, &QAction::triggered, this, [this, id = builtIn->id, notched = builtIn->notch > 0] {
            changeScenario([&](Scenario& s) {
                for (ScenarioDisplay& d : s.displays)
                    if (d.id == id)
                        d.notch = notched ? 0 : cameraHousingWidth;
            });
        });
    }
    QMenu* front = menu.addMenu(QStringLiteral("前台应用"));
    // Asked of the session, not read from the scenario: the scenario's choice counts only while
    // that application runs, and the program's own front window goes before it.
    const std::string frontNow = mac_.session().frontApplication();
    const auto addFront = [&](const QString& name, const std::string& id, bool current) {
        QAction* choice = front->addAction(name);
        choice->setCheckable(true);
        choice->setChecked(current);
        connect(choice, &QAction::triggered, this, [this, id] { changeScenario([&](Scenario& s) { s.frontApplication = id; }); });
    };
    // Both an empty id and "finder" mean the Finder, so it gets this one entry and the loop below
    // skips it. The loop offers only running applications with the regular activation policy.
    addFront(QStringLiteral("访达"), std::string(), frontNow.empty() || frontNow == "finder");
    for (const ScenarioApplication& app : scenario.applications)
        if (app.running && app.activationPolicy == ActivationPolicy::regular && app.id != "finder")
            addFront(QString::fromStdString(app.name), app.id, frontNow == app.id);
    QAction* trust = menu.addAction(scenario.trusted ? QStringLiteral("撤销辅助功能权限") : QStringLiteral("授予辅助功能权限"));
    connect(trust, &QAction::triggered, this,
            [this, trusted = scenario.trusted] { changeScenario([&](Scenario& s) { s.trusted = !trusted; }); });
    QAction* appearance = menu.addAction(scenario.darkAppearance ? QStringLiteral("切换到浅色外观") : QStringLiteral("切换到深色外观"));
    connect(appearance, &QAction::triggered, this,
            [this, dark = scenario.darkAppearance] { changeScenario([&](Scenario& s) { s.darkAppearance = !dark; }); });
    QAction* sleep = menu.addAction(QStringLiteral("睡眠并唤醒"));
    connect(sleep, &QAction::triggered, this, [this] {
        mac_.session().sleep();
        mac_.session().wake();
    });
    addLoginItems(*menu.addMenu(QStringLiteral("登录项")));
    addStatusItemSpacing(*menu.addMenu(QStringLiteral("菜单栏间距")), mac_.session());
    menu.addSeparator();
    QAction* logOut = menu.addAction(QStringLiteral("注销并重新登录"));
    logOut->setToolTip(QStringLiteral("理栏宝照常退出；它登记为登录项时，重新登录后再打开"));
    connect(logOut, &QAction::triggered, this, [this] { mac_.logOut(); });
    menu.exec(at);
}

// Fills both the gear menu's submenu and the settings menu. An unreadable record and an empty list
// are told apart, each with a disabled line.
void MenuBarStrip::addLoginItems(QMenu& menu)
{
    const auto entries = mac_.loginItems().entries();
    if (!entries) {
        menu.addAction(QStringLiteral("无法读取登录项记录"))->setEnabled(false);
        return;
    }
    if (entries->empty()) {
        menu.addAction(QStringLiteral("没有登录项"))->setEnabled(false);
        return;
    }
    for (const VirtualLoginItems::Entry& entry : *entries) {
        // The name is the file name without its extension: a path ending in "Notes.app" shows as
        // "Notes".
        const QString name = QString::fromStdString(std::filesystem::path(entry.path).stem().string());
        QAction* allow = menu.addAction(QStringLiteral("允许“%1”在登录时打开").arg(name));
        allow->setCheckable(true);
        allow->setChecked(entry.approved);
        connect(allow, &QAction::triggered, this,
                [this, path = entry.path, approved = entry.approved] { mac_.loginItems().approve(path, !approved); });
    }
}

// Shown from a zero timer set by the presenter, at the strip's left edge under the gear, with the
// same entries as the gear menu's submenu.
void MenuBarStrip::showLoginItemsSettings()
{
    QMenu menu(this);
    menu.setTitle(QStringLiteral("系统设置 › 登录项"));
    addLoginItems(menu);
    menu.exec(mapToGlobal(QPoint(0, stripHeight)));
}

}  // namespace lilanbao::virtualmac
