#pragma once

#include <QPalette>

namespace lilanbao {

// The palette every window of the program uses in the system's light or dark appearance.
QPalette paletteForAppearance(bool dark);

}  // namespace lilanbao
