#pragma once

#include "platform/virtualmac/session.h"

#include <QWidget>

class QTimer;

namespace lilanbao::virtualmac {

class VirtualMac;
class VirtualStatusBar;

// What a person sees of the virtual Mac: a strip at the top of the screen with the visible
// status items drawn right to left, this program's item among them. Clicking an item opens its
// menu, and so does a press through accessibility; clicks on this program's item reach it with the button and Alt as Option. The gear at
// the left offers the session controls.
class MenuBarStrip final : public QWidget {
    Q_OBJECT
public:
    MenuBarStrip(VirtualMac& mac, VirtualStatusBar& statusBar, QWidget* parent = nullptr);

    // Rereads the session; repaints only when what is shown changed.
    void sync();
    // Where an item is drawn, in the strip's coordinates: where a person clicks it.
    QRectF itemRect(const Session::VisibleItem& item) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showSessionMenu(const QPoint& at);
    void showItemMenu(const Session::VisibleItem& item);
    void changeScenario(const std::function<void(Scenario&)>& change);

    VirtualMac& mac_;
    VirtualStatusBar& statusBar_;
    std::vector<Session::VisibleItem> shown_;
    double displayWidth_ = 1512;
    QTimer* timer_ = nullptr;
    bool menuShowing_ = false;
};

}  // namespace lilanbao::virtualmac
