#include "drawer/tray_icon_button.h"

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
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(32, 32));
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
    if (hovered_) {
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
}

}  // namespace lilanbao
