#pragma once

#include "platform/dispatch.h"
#include "platform/geometry.h"

#include <functional>
#include <memory>

namespace lilanbao {

// Opens the drawer when the pointer comes to rest on the status item, and closes a drawer it
// opened once the pointer has stayed away from both the drawer and the item for a while. It
// works from pointer movements alone: while the pointer is elsewhere and no drawer of its own
// is open, nothing is scheduled. A drawer opened any other way is never closed here.
class HoverOpening {
public:
    // Seconds the pointer rests on the status item before the drawer opens.
    static constexpr double openDelay = 0.3;
    // Seconds the pointer stays outside the drawer and the item before a hover-opened drawer closes.
    static constexpr double closeDelay = 0.6;

    struct Surroundings {
        std::function<bool(Point)> onStatusItem;  // screen space, bottom-left origin
        std::function<bool(Point)> onDrawer;
        std::function<bool()> drawerShown;
        std::function<void()> openDrawer;
        std::function<void()> closeDrawer;
    };

    HoverOpening(Dispatch& dispatch, Surroundings surroundings);
    ~HoverOpening();
    HoverOpening(const HoverOpening&) = delete;
    HoverOpening& operator=(const HoverOpening&) = delete;

    void pointerMoved(Point location);
    // A click on the status item while the drawer is hover-opened: the person wants it open, so
    // it stays as a clicked-open drawer does. False when the drawer was not hover-opened.
    bool keepOpen();
    // Whether the drawer shown now was opened by resting the pointer on the item.
    bool openedByHover() const;
    // Forgets everything and cancels what is scheduled (the option was turned off, or quit).
    void reset();

private:
    void cancel(std::shared_ptr<DelayedWork>& work);

    Dispatch& dispatch_;
    Surroundings surroundings_;
    std::shared_ptr<DelayedWork> opening_;
    std::shared_ptr<DelayedWork> closing_;
    // The pointer was on the status item at its last movement: only coming onto it opens, so a
    // drawer closed (by Escape, say) under a resting pointer does not spring open again.
    bool onItem_ = false;
    bool openedByHover_ = false;
};

}  // namespace lilanbao
