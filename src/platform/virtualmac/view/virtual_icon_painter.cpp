#include "platform/virtualmac/view/virtual_icon_painter.h"

#include "platform/virtualmac/virtual_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace lilanbao::virtualmac {

QPixmap paintIcon(const ScenarioIcon& icon, int size)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, size, size), size * 0.24, size * 0.24);
    painter.fillPath(tile, QColor(QString::fromStdString(icon.color)));
    QFont font;
    font.setPixelSize(static_cast<int>(size * 0.62));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QString::fromStdString(icon.glyph));
    return pixmap;
}

QPixmap paintVirtualIcon(const Icon& icon, int size)
{
    if (const auto* image = dynamic_cast<const VirtualIcon*>(&icon.image()))
        return paintIcon(image->spec, size);
    return {};
}

}  // namespace lilanbao::virtualmac
