#pragma once

#include "platform/icon.h"
#include "platform/virtualmac/scenario.h"

#include <QPixmap>

namespace lilanbao::virtualmac {

// Draws a virtual Mac icon (a glyph on a rounded coloured tile) at `size` points.
QPixmap paintIcon(const ScenarioIcon& icon, int size);
// The same for an Icon made by the virtual Mac; an empty pixmap for any other icon.
QPixmap paintVirtualIcon(const Icon& icon, int size);
// A named system symbol as a template image: dark lines on a clear ground, as the menu bar
// draws monochrome status items. "tray.and.arrow.down" and "square.stack.3d.up" are drawn;
// any other name gives a filled dot.
QPixmap paintSymbol(const std::string& symbolName, int size);

}  // namespace lilanbao::virtualmac
