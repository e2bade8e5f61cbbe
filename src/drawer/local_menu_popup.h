#pragma once

#include "menubar/local_menu.h"

#include <QPoint>

#include <optional>

namespace lilanbao {

// Shows `menu` modally with its top-left corner at `globalPosition` (Qt's global coordinates)
// and returns once it has closed: the action tag of the chosen entry, or absent.
std::optional<int> popUpLocalMenu(const LocalMenu& menu, QPoint globalPosition);

}  // namespace lilanbao
