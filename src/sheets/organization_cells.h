#pragma once

#include "sheets/organization_row.h"

#include <QPixmap>

class QComboBox;
class QWidget;

namespace lilanbao {

// A table cell showing a row's icon (25 × 25) and name side by side, 5 from the leading edge;
// the name ends in "…" when it does not fit, and a row without an icon shows a generic one.
QWidget* appNameView(const OrganizationRow& row);
// The image of an application that has none of its own, `size` points square.
QPixmap genericApplicationIcon(int size);
// A table cell with `content` centred in both directions.
QWidget* centredCell(QWidget* content);
// A popup of the three positions (显示, 收纳, 隐藏) showing `current`.
QComboBox* positionPopup(const std::string& current, QWidget* parent = nullptr);

}  // namespace lilanbao
