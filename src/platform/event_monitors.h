#pragma once

#include "platform/geometry.h"
#include "platform/observation.h"

#include <functional>

namespace lilanbao {

// Watches mouse-down events (left or right button), scrolls and pointer movements.
class EventMonitors {
public:
    virtual ~EventMonitors() = default;
    // Clicks that go to other applications; the handler may run off the main thread.
    virtual ObservationToken addGlobalMouseDownMonitor(std::function<void()> handler) = 0;
    // Clicks inside this program's own windows, with the pointer location in screen space
    // (bottom-left origin); the handler runs on the main thread.
    virtual ObservationToken addLocalMouseDownMonitor(std::function<void(Point location)> handler) = 0;
    // Scroll-wheel and trackpad scrolls anywhere, with the pointer location in accessibility
    // space (top-left origin) and the vertical amount in lines, positive when scrolling up; the
    // handler runs on the main thread. Nothing is delivered while nobody scrolls.
    virtual ObservationToken addScrollMonitor(std::function<void(Point location, double lines)> handler) = 0;
    // Pointer movements with no button held, anywhere on screen, in screen space (bottom-left
    // origin); the handler runs on the main thread. Nothing is delivered while the pointer rests.
    virtual ObservationToken addPointerMovedMonitor(std::function<void(Point location)> handler) = 0;
};

}  // namespace lilanbao
