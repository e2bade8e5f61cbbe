#pragma once

#include "platform/icon.h"

#include <QPixmap>

#include <functional>

namespace lilanbao {

// Draws a platform icon at a size in points; the platform that made the icon supplies it.
using IconPainter = std::function<QPixmap(const Icon& icon, int size)>;

}  // namespace lilanbao
