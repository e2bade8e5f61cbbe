#pragma once

#include "platform/geometry.h"

namespace lilanbao {

// Where the menu of a clicked drawer icon opens: 4 points below the bottom centre of the icon,
// in screen space (bottom-left origin, y upwards).
struct PopupAnchor {
    Point menuPoint;
    friend bool operator==(const PopupAnchor&, const PopupAnchor&) = default;
};

}  // namespace lilanbao
