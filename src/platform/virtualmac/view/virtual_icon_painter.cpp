/*
 * Paints the virtual Mac's icons and symbols into pixmaps with code instead of image files.
 * paintVirtualIcon checks that an Icon holds a VirtualIcon and passes its spec to paintIcon;
 * paintSymbol draws line symbols by name. Both painters start from clearPixmap, so they work in
 * points whatever the screen's density.
 */
#include "platform/virtualmac/view/virtual_icon_painter.h"

#include "platform/virtualmac/virtual_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace lilanbao::virtualmac {
namespace {

// A clear square of `size` points at the screen's pixel density.
QPixmap clearPixmap(int size)
{
    // At ratio 2 a size of 16 gives 32 by 32 pixels, while painting still uses coordinates from 0
    // to 16.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

QPixmap paintIcon(const ScenarioIcon& icon, int size)
{
    QPixmap pixmap = clearPixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, size, size), size * 0.24, size * 0.24);
    painter.fillPath(tile, QColor(QString::fromStdString(icon.color)));
    QFont font;
    // Cut to whole pixels: size 16 gives 9.92, so 9.
    font.setPixelSize(static_cast<int>(size * 0.62));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QString::fromStdString(icon.glyph));
    return pixmap;
}

QPixmap paintSymbol(const std::string& symbolName, int size)
{
    QPixmap pixmap = clearPixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 16-unit grid.
    painter.scale(size / 16.0, size / 16.0);
    const QColor ink(29, 29, 31);
    // The width is in grid units and scales with the symbol: at size 32 the lines are 3 points
    // wide.
    QPen pen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    if (symbolName == "tray.and.arrow.down") {
        // An open tray with a lip, and an arrow dropping into it.
        QPainterPath tray;
        tray.moveTo(1.5, 9);
        tray.lineTo(1.5, 14.5);
        tray.lineTo(14.5, 14.5);
        tray.lineTo(14.5, 9);
        // Starts a second line at the left rim, so that the lip is drawn from left to right with
        // its dip at y 11 and the box itself stays open at the top.
        tray.moveTo(1.5, 9);
        tray.lineTo(5, 9);
        tray.lineTo(6, 11);
        tray.lineTo(10, 11);
        tray.lineTo(11, 9);
        tray.lineTo(14.5, 9);
        painter.drawPath(tray);
        painter.drawLine(QPointF(8, 1), QPointF(8, 8));
        painter.drawPolyline(QPolygonF({QPointF(5, 5), QPointF(8, 8), QPointF(11, 5)}));
    } else if (symbolName == "square.stack.3d.up") {
        // Three stacked layers, seen from above.
        for (const double lift : {0.0, 3.5, 7.0}) {
            QPainterPath layer;
            // y grows downward, so a larger lift lies lower: lift 0 spans y 1 to 7 and lift 7
            // spans 8 to 14, which keeps all layers inside the grid.
            layer.moveTo(8, 4 + lift - 3);
            layer.lineTo(14.5, 7 + lift - 3);
            layer.lineTo(8, 10 + lift - 3);
            layer.lineTo(1.5, 7 + lift - 3);
            layer.closeSubpath();
            painter.drawPath(layer);
        }
    } else {
        painter.setBrush(ink);
        painter.drawEllipse(QPointF(8, 8), 4, 4);
    }
    return pixmap;
}

QPixmap paintVirtualIcon(const Icon& icon, int size)
{
    // Other image kinds carry no glyph or colour to draw, so they end in the empty pixmap below.
    if (const auto* image = dynamic_cast<const VirtualIcon*>(&icon.image()))
        return paintIcon(image->spec, size);
    return {};
}

}  // namespace lilanbao::virtualmac
