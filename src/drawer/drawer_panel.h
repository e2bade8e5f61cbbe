#pragma once

#include "platform/geometry.h"

#include <QWidget>

namespace lilanbao {

class CollectionDrawer;

// The floating, non-activating window that holds the drawer: a rounded translucent surface
// that stays above other windows. Its frame is kept in screen space (bottom-left origin, as the
// status item reports it) and converted to Qt's top-left space only when applied.
class DrawerPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 18;

    explicit DrawerPanel(QWidget* parent = nullptr);

    CollectionDrawer* drawer() const { return drawer_; }

    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame, double screenHeight);
    // The content size; the origin stays.
    void setContentSize(double width, double height);
    // Once shown: the panel takes the keyboard, with the focus on its first icon, so the arrow
    // keys, Return and Escape work without a click.
    void takeKeyboard();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Escape orders the panel out, as a click elsewhere does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void apply();

    CollectionDrawer* drawer_;
    Rect frame_{0, 0, 420, 146};
    double screenHeight_ = 0;
};

// Converts a rectangle between screen space (bottom-left origin) and Qt's top-left space on a
// screen of the given height. The conversion is its own inverse.
Rect flipVertically(const Rect& rect, double screenHeight);

}  // namespace lilanbao
