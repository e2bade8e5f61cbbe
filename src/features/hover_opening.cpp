/*
 * Turns pointer positions into two delayed works, one opening the drawer and one closing it.
 * Coming onto the item schedules the opening; leaving cancels it and, for a drawer opened here,
 * schedules the closing. One flag marks such a drawer, and clearing it hands the drawer over to
 * the user.
 */
#include "features/hover_opening.h"

namespace lilanbao {

HoverOpening::HoverOpening(Dispatch& dispatch, Surroundings surroundings)
    : dispatch_(dispatch)
    , surroundings_(std::move(surroundings))
{
}

HoverOpening::~HoverOpening()
{
    reset();
}

void HoverOpening::cancel(std::shared_ptr<DelayedWork>& work)
{
    if (work)
        work->cancel();
    work.reset();
}

bool HoverOpening::openedByHover() const
{
    return openedByHover_ && surroundings_.drawerShown();
}

void HoverOpening::pointerMoved(Point location)
{
    if (openedByHover_ && !surroundings_.drawerShown()) {
        // Closed some other way meanwhile (a click elsewhere, Escape, an icon opened).
        openedByHover_ = false;
        cancel(closing_);
    }
    const bool wasOnItem = onItem_;
    onItem_ = surroundings_.onStatusItem(location);
    if (onItem_) {
        cancel(closing_);
        if (!wasOnItem && !surroundings_.drawerShown()) {
            // The work holds no pointer to this object beyond its life: the destructor cancels it.
            opening_ = dispatch_.after(openDelay, [this] {
                opening_.reset();
                if (!onItem_ || surroundings_.drawerShown())
                    return;
                surroundings_.openDrawer();
                // Asked again instead of set to true, so an opening that showed nothing is not
                // taken for a hover-opened drawer.
                openedByHover_ = surroundings_.drawerShown();
            });
        }
        return;
    }
    cancel(opening_);
    if (!openedByHover_ || surroundings_.onDrawer(location)) {
        cancel(closing_);
        return;
    }
    // Further movement outside does not restart the delay: after movements at 0 s and 0.5 s the
    // drawer closes at 0.6 s.
    if (closing_ && closing_->isPending())
        return;
    closing_ = dispatch_.after(closeDelay, [this] {
        closing_.reset();
        if (!openedByHover_)
            return;
        openedByHover_ = false;
        if (surroundings_.drawerShown())
            surroundings_.closeDrawer();
    });
}

bool HoverOpening::keepOpen()
{
    cancel(opening_);
    if (!openedByHover())
        return false;
    openedByHover_ = false;
    cancel(closing_);
    return true;
}

void HoverOpening::reset()
{
    cancel(opening_);
    cancel(closing_);
    onItem_ = false;
    openedByHover_ = false;
}

}  // namespace lilanbao
