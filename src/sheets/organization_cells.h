#pragma once

#include "sheets/organization_row.h"

class QWidget;

namespace lilanbao {

// A table cell showing a row's icon (25 × 25) and name side by side, 5 from the leading edge.
QWidget* appNameView(const OrganizationRow& row);
// A table cell with `content` centred in both directions.
QWidget* centredCell(QWidget* content);

}  // namespace lilanbao
