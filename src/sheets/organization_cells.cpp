#include "sheets/organization_cells.h"

#include "settings/positions.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace lilanbao {

QWidget* appNameView(const OrganizationRow& row)
{
    auto* cell = new QWidget();
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(5, 0, 5, 0);
    line->setSpacing(8);
    auto* icon = new QLabel(cell);
    icon->setFixedSize(25, 25);
    if (!row.icon.isNull())
        icon->setPixmap(row.icon.scaled(25, 25, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    line->addWidget(icon);
    auto* name = new QLabel(QString::fromStdString(row.name), cell);
    QFont font = name->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    name->setFont(font);
    line->addWidget(name, 1);
    return cell;
}

QComboBox* positionPopup(const std::string& current, QWidget* parent)
{
    auto* popup = new QComboBox(parent);
    for (const std::string_view position : categories)
        popup->addItem(QString::fromUtf8(position.data(), static_cast<qsizetype>(position.size())));
    popup->setCurrentText(QString::fromStdString(current));
    return popup;
}

QWidget* centredCell(QWidget* content)
{
    auto* cell = new QWidget();
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    content->setParent(cell);
    line->addWidget(content);
    line->addStretch(1);
    return cell;
}

}  // namespace lilanbao
