/*
 * Switches between the kinds of reveal by resetting parts left from the earlier one; only
 * `scheduleEnd` and `end` change the timer.
 */
#include "features/reveal_state.h"

#include "text/uuid.h"

namespace lilanbao {

void RevealState::revealAll()
{
    allRevealed_ = true;
    temporary_.reset();
    observation_.reset();
}

// The returned reference points into `temporary_`: a later `revealAll` or `end` leaves it
// dangling, and another `revealOne` overwrites what it refers to.
const TemporaryReveal& RevealState::revealOne(std::string bundleID, std::set<std::string> room)
{
    temporary_ = TemporaryReveal{std::move(bundleID), text::newUUID(), std::move(room)};
    observation_.reset();
    return *temporary_;
}

void RevealState::scheduleEnd(double seconds, std::function<void()> expired)
{
    if (timer_)
        timer_->invalidate();
    timer_ = dispatch_.once(seconds, 0, std::move(expired));
}

void RevealState::end()
{
    allRevealed_ = false;
    temporary_.reset();
    observation_.reset();
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

}  // namespace lilanbao
