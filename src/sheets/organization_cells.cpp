/*
 * Builds the widgets that fill the rows of an organization table. appNameView and centredCell
 * return cells without a parent, which the caller must hand to an owner such as the table.
 * positionPopup makes the control that centredCell can then wrap, and genericApplicationIcon
 * supplies the picture when a row has none.
 */
#include "sheets/organization_cells.h"

#include "platform/qt/popup_button.h"
#include "settings/positions.h"
#include "sheets/elided_label.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace lilanbao {

QPixmap genericApplicationIcon(int size)
{
    // A plain application tile: a rounded square with a window drawn on it.
    const qreal scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The pixmap is allocated in device pixels but painted in logical ones: size 25 at a ratio of
    // 2 gives 50 × 50 pixels, while the coordinates below still run to 25.
    QPixmap image(QSize(size, size) * scale);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(1, 1, size - 2, size - 2);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, QColor(0xB8, 0xBD, 0xC6));
    fill.setColorAt(1, QColor(0x8A, 0x90, 0x9B));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, size * 0.22, size * 0.22);
    // For size 25 the tile is 23 wide and high; insets of 5.5 and 6.5 leave a window of 12 × 10,
    // whose top strip is 2.2 high.
    const QRectF window = tile.adjusted(size * 0.22, size * 0.26, -size * 0.22, -size * 0.26);
    painter.setBrush(QColor(255, 255, 255, 220));
    painter.drawRoundedRect(window, 1.5, 1.5);
    painter.setBrush(QColor(0x6B, 0x72, 0x7E));
    painter.drawRect(QRectF(window.left(), window.top(), window.width(), window.height() * 0.22));
    return image;
}

QWidget* appNameView(const OrganizationRow& row)
{
    auto* cell = new QWidget();
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(5, 0, 5, 0);
    line->setSpacing(8);
    auto* icon = new QLabel(cell);
    icon->setFixedSize(25, 25);
    icon->setPixmap(row.icon.isNull() ? genericApplicationIcon(25)
                                      : row.icon.scaled(25, 25, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setAccessibleName(QString::fromStdString(row.name));
    line->addWidget(icon);
    auto* name = new ElidedLabel(QString::fromStdString(row.name), cell);
    QFont font = name->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    name->setFont(font);
    line->addWidget(name, 1);
    return cell;
}

QComboBox* positionPopup(const std::string& current, QWidget* parent)
{
    auto* popup = new PopupButton(parent);
    for (const std::string_view position : categories)
        popup->addItem(QString::fromUtf8(position.data(), static_cast<qsizetype>(position.size())));
    // A combo box that is not editable ignores text matching none of its items, so an unknown
    // `current` leaves the selection as it was.
    popup->setCurrentText(QString::fromStdString(current));
    return popup;
}

QWidget* centredCell(QWidget* content)
{
    auto* cell = new QWidget();
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    // The cell now owns the content, so deleting the cell deletes it too.
    content->setParent(cell);
    line->addWidget(content);
    line->addStretch(1);
    return cell;
}

}  // namespace lilanbao
