/*
 * Fills a rounded shape and then strokes its edge, using one path for both; the half-pixel inset
 * keeps the one-pixel border sharp and inside the widget.
 */
#include "settings_window/rounded_box.h"

#include <QPainter>
#include <QPainterPath>

namespace lilanbao {

RoundedBox::RoundedBox(QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void RoundedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(outline, palette().color(QPalette::Base));
    painter.setPen(QPen(QColor(0, 0, 0, 46), 1));
    painter.drawPath(outline);
}

}  // namespace lilanbao
