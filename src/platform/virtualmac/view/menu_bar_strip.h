#pragma once

#include "platform/virtualmac/session.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;
class QMenuBar;
class QTimer;

namespace lilanbao::virtualmac {

class VirtualMac;
class VirtualStatusBar;

// What a person sees of the virtual Mac: a strip at the top of the screen with the front
// application's menus at the left and the visible status items drawn right to left, this
// program's item among them. The program is front while one of its windows was the last one
// active and is still shown; then its main menu stands at the left and opens with the mouse,
// otherwise the Finder's titles do. Clicking an item opens its menu, and so does a press through
// accessibility; clicks on this program's item reach it with the button, and Alt as Option. The
// gear at the left offers the session controls.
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
    // Where an item is drawn, in the strip's coordinates: where a person clicks it.
    QRectF itemRect(const Session::VisibleItem& item) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showSessionMenu(const QPoint& at);
    // `alreadyOpen`: the menu was opened through accessibility, not by this click.
    void showItemMenu(const Session::VisibleItem& item, bool alreadyOpen);
    void changeScenario(const std::function<void(Scenario&)>& change);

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
};

}  // namespace lilanbao::virtualmac
