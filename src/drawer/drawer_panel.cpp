/*
 * Places and paints the frameless window around the drawer and handles its keyboard entry and
 * Escape. Both setters store the frame with a bottom-left origin and go through apply, the one
 * place that flips it for Qt and resizes the drawer to match.
 */
#include "drawer/drawer_panel.h"

#include "drawer/collection_drawer.h"
#include "platform/qt/keyboard_return.h"
#include "platform/qt/non_activating_panel.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <cmath>

namespace lilanbao {

Rect flipVertically(const Rect& rect, double screenHeight)
{
    // The subtracted height turns the bottom edge into the top edge: y 600 and height 146 on a 900
    // high screen give 154, and flipping 154 gives 600 again.
    return {rect.x, screenHeight - rect.y - rect.height, rect.width, rect.height};
}

DrawerPanel::DrawerPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , drawer_(new CollectionDrawer(this))
{
    setWindowTitle(QStringLiteral("收纳的菜单栏项目"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // It takes the keyboard, but the application in front stays in front.
    markNonActivatingPanel(*this);
    setFocusPolicy(Qt::NoFocus);
    KeyboardReturn::install(*this);
    apply();
}

void DrawerPanel::setFrame(const Rect& frame, double screenHeight)
{
    frame_ = frame;
    screenHeight_ = screenHeight;
    apply();
}

void DrawerPanel::setContentSize(double width, double height)
{
    // The kept origin is the bottom-left corner, so a taller panel grows upwards on screen.
    frame_.width = width;
    frame_.height = height;
    apply();
}

void DrawerPanel::apply()
{
    // Until setFrame supplies a screen height, the frame's own height stands in, which puts the
    // initial frame at Qt's y 0.
    const Rect qt = flipVertically(frame_, screenHeight_ > 0 ? screenHeight_ : frame_.height);
    setGeometry(static_cast<int>(std::lround(qt.x)), static_cast<int>(std::lround(qt.y)), static_cast<int>(std::lround(qt.width)),
                static_cast<int>(std::lround(qt.height)));
    drawer_->setGeometry(0, 0, static_cast<int>(std::lround(frame_.width)), static_cast<int>(std::lround(frame_.height)));
}

void DrawerPanel::takeKeyboard()
{
    // The window handle is null until the native window exists, hence the call belongs after
    // showing.
    if (QWindow* window = windowHandle())
        window->requestActivate();
    drawer_->focusFirstItem();
}

void DrawerPanel::keyPressEvent(QKeyEvent* event)
{
    // Escape with a modifier held is passed on like other keys.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DrawerPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath surface;
    // The half-pixel inset keeps the 1 wide border, which is centred on the path, inside the
    // widget instead of clipped at its edge.
    surface.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.94f);
    painter.fillPath(surface, fill);
    QColor border = palette().color(QPalette::Mid);
    border.setAlphaF(0.7f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(surface);
}

}  // namespace lilanbao
