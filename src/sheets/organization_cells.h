#pragma once

#include "sheets/organization_row.h"

class QComboBox;
class QWidget;

namespace lilanbao {

// A table cell showing a row's icon (25 × 25) and name side by side, 5 from the leading edge.
QWidget* appNameView(const OrganizationRow& row);
// A table cell with `content` centred in both directions.
QWidget* centredCell(QWidget* content);
// A popup of the three positions (显示, 收纳, 隐藏) showing `current`.
QComboBox* positionPopup(const std::string& current, QWidget* parent = nullptr);

}  // namespace lilanbao
