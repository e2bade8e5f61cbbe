#include "drawer/tray_icon_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace lilanbao {

namespace {
constexpr float hoverAlpha = 0.11f;
constexpr double cornerRadius = 9;
}  // namespace

TrayIconButton::TrayIconButton(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::TabFocus);
    setIconSize(QSize(32, 32));
}

void TrayIconButton::keyPressEvent(QKeyEvent* event)
{
    // Return opens the icon, as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void TrayIconButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QToolButton::enterEvent(event);
}

void TrayIconButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QToolButton::leaveEvent(event);
}

void TrayIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovered_ || hasFocus()) {
        QColor tint = palette().color(QPalette::WindowText);
        tint.setAlphaF(hoverAlpha);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.fillPath(path, tint);
    }
    const QPixmap image = icon().pixmap(iconSize());
    if (!image.isNull()) {
        const QSizeF size = image.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), image);
    }
    if (hasFocus()) {
        // Two tones: the accent ring, and inside it a line of the base colour over the icon's
        // edge, so the ring stays apart from an icon of its own colour (3:1 either way).
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawPath(ring);
        QPainterPath parting;
        parting.addRoundedRect(QRectF(rect()).adjusted(2.75, 2.75, -2.75, -2.75), cornerRadius - 2.75, cornerRadius - 2.75);
        painter.setPen(QPen(palette().color(QPalette::Base), 1.5));
        painter.drawPath(parting);
    }
}

}  // namespace lilanbao
