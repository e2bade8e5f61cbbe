#pragma once

#include "platform/status_bar.h"
#include "platform/virtualmac/session.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QMenu;
class QMenuBar;
class QTimer;

namespace lilanbao::virtualmac {

class VirtualMac;
class VirtualStatusBar;

// What a person sees of the virtual Mac: a strip at the top of the screen with the front
// application's menus at the left and the visible status items drawn right to left, this
// program's item among them. The program is front while one of its windows was the last one
// active and is still shown, and after that window closed until another application takes the
// keyboard (the strip holds it meanwhile, so the program's key equivalents still work); then its
// main menu stands at the left and opens with the mouse, otherwise the Finder's titles do. Clicking an item opens its menu, and so does a
// press through accessibility; clicks on this program's item reach it with the button, and Alt as Option. The gear at the left offers the
// session controls. Without a mouse: Ctrl-F2 in any window of this process moves the keyboard to the strip, as on a Mac; the arrow keys
// move between its entries, Return, Space or Down open one, Escape leaves. To a screen reader the strip is a menu bar whose entries act as
// a click on them does.
class MenuBarStrip final : public QWidget {
    Q_OBJECT
public:
    MenuBarStrip(VirtualMac& mac, VirtualStatusBar& statusBar, QWidget* parent = nullptr);
    ~MenuBarStrip() override;

    // Rereads the session; repaints only when what is shown changed.
    void sync();
    // The program's main menu, shown while the program is front; read when needed, as the
    // program builds it at launch.
    void setOwnMainMenu(std::function<QMenuBar*()> mainMenu) { ownMainMenu_ = std::move(mainMenu); }
    bool programFront() const;
    // The front application's menu titles and where they are drawn; `menu` only for the program's.
    struct MenuTitle {
        QString title;
        QRect area;
        QMenu* menu = nullptr;
    };
    std::vector<MenuTitle> menuTitles() const;
    // The name of the application in front, other than the Finder and this program; absent then.
    std::optional<std::string> frontApplicationName() const;
    // Where the main display's camera housing is drawn; empty when it has none.
    QRectF housingRect() const;
    // Where an item is drawn, in the strip's coordinates: where a person clicks it.
    QRectF itemRect(const Session::VisibleItem& item) const;

    // What the strip offers from left to right: the gear, the front application's menu titles
    // and the status items in view.
    struct Entry {
        enum class Kind { gear, menuTitle, statusItem };
        Kind kind;
        QString name;
        QString description;
        QRect area;                 // in the strip's coordinates
        bool opens = false;         // a click on it does something
        QMenu* menu = nullptr;      // a menu title's menu, when it has one
        Session::VisibleItem item;  // a status item's
    };
    std::vector<Entry> entries() const;
    // Does what a click with `button` on the entry does, once control is back in the event loop
    // (a menu runs its own loop, which must not hold up whoever asked).
    void activate(const Entry& entry, MouseButton button = MouseButton::left);
    // The entry the keyboard is on, or -1.
    int keyboardEntry() const { return keyboardEntry_; }
    // Takes the keyboard, on the first entry.
    void takeKeyboard();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // A point of the strip in the main display's screen space (bottom-left origin).
    Point screenPoint(QPointF at) const;
    void open(const Entry& entry, MouseButton button, ModifierFlags modifiers);
    void showSessionMenu(const QPoint& at);
    // The login items and whether each may open at login, as the system's settings show them.
    void addLoginItems(QMenu& menu);
    void showLoginItemsSettings();
    // `alreadyOpen`: the menu was opened through accessibility, not by this click.
    void showItemMenu(const Session::VisibleItem& item, bool alreadyOpen);
    void changeScenario(const std::function<void(Scenario&)>& change);
    // Takes the keyboard for the program after its last window closed, choosing no entry.
    void holdKeyboardForProgram();
    // Adds the program's key equivalents to the strip while the program is front, else removes them.
    void carryKeyEquivalents(bool front);

    VirtualMac& mac_;
    VirtualStatusBar& statusBar_;
    std::vector<Session::VisibleItem> shown_;
    double displayWidth_ = 1512;
    // Runs only while one of the program's windows is front, to notice it going away.
    QTimer* frontWatch_ = nullptr;
    std::uint64_t changeObserver_ = 0;
    bool menuShowing_ = false;
    std::function<QMenuBar*()> ownMainMenu_;
    QPointer<QWidget> lastProgramWindow_;
    bool shownProgramFront_ = false;
    // The program's last window closed and no other application took the keyboard since.
    bool programStaysFront_ = false;
    int keyboardEntry_ = -1;
    // The entry whose window (the drawer) took the keyboard from the walk; the walk goes on there
    // when that window hands the keyboard back. -1 when no walk waits.
    int resumeEntry_ = -1;
    QPointer<QWidget> keyboardFrom_;  // the window active before the strip took the keyboard
};

}  // namespace lilanbao::virtualmac
