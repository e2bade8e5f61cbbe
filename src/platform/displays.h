#pragma once

#include "platform/geometry.h"
#include "platform/observation.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace lilanbao {

struct Display {
    std::uint32_t id = 0;
    bool builtIn = false;
    Rect bounds;  // global display space: top-left origin of the main display, y downwards
    // The camera housing in the top edge, in the same space, where no menu bar item is drawn;
    // empty for a display without one.
    Rect cameraHousing;
    friend bool operator==(const Display&, const Display&) = default;
};

class Displays {
public:
    virtual ~Displays() = default;
    virtual std::vector<Display> onlineDisplays() const = 0;
    virtual std::vector<Display> activeDisplays() const = 0;
    // Called on the main thread after any display is added, removed or reconfigured.
    virtual ObservationToken observeChanges(std::function<void()> onChange) = 0;
};

}  // namespace lilanbao
