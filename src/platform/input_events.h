#pragma once

#include "platform/geometry.h"

namespace lilanbao {

class InputEvents {
public:
    virtual ~InputEvents() = default;
    // Posts a left mouse down and up at a global point (top-left origin); false when refused.
    virtual bool postLeftClick(Point point) = 0;
};

}  // namespace lilanbao
