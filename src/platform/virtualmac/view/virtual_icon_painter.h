#pragma once

#include "platform/icon.h"
#include "platform/virtualmac/scenario.h"

#include <QPixmap>

namespace lilanbao::virtualmac {

// Draws a virtual Mac icon (a glyph on a rounded coloured tile) at `size` points.
QPixmap paintIcon(const ScenarioIcon& icon, int size);
// The same for an Icon made by the virtual Mac; an empty pixmap for any other icon.
QPixmap paintVirtualIcon(const Icon& icon, int size);

}  // namespace lilanbao::virtualmac
