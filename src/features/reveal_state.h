#pragma once

#include "features/temporary_reveal.h"
#include "menubar/native_menu_observation.h"
#include "platform/dispatch.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lilanbao {

// What is let back into the menu bar for a while: every collected icon (Option-click), or one
// application whose menu is being opened, with the timer that hides them again and the watch on
// the opened menu. One owner, so ending a reveal always clears all of it together.
class RevealState {
public:
    explicit RevealState(Dispatch& dispatch)
        : dispatch_(dispatch)
    {
    }

    bool allRevealed() const { return allRevealed_; }
    const std::optional<TemporaryReveal>& temporary() const { return temporary_; }
    bool active() const { return allRevealed_ || temporary_.has_value(); }
    // The one application a single reveal lets back, when there is one.
    std::optional<std::string> allowedBundle() const
    {
        return temporary_ ? std::optional<std::string>(temporary_->bundleID) : std::nullopt;
    }
    bool isCurrent(const std::string& id) const { return temporary_ && temporary_->id == id; }

    // Every collected icon comes back; a single reveal ends.
    void revealAll();
    // One application comes back, with `room` switched off meanwhile; any earlier reveal ends.
    // Returns the reveal with its fresh id.
    const TemporaryReveal& revealOne(std::string bundleID, std::set<std::string> room = {});

    // More applications to switch off while the single reveal lasts.
    void makeRoom(const std::set<std::string>& room)
    {
        if (temporary_)
            temporary_->room.insert(room.begin(), room.end());
    }

    void watch(std::unique_ptr<NativeMenuObservation> observation) { observation_ = std::move(observation); }
    const NativeMenuObservation* observation() const { return observation_.get(); }

    // Calls `expired` after `seconds`, replacing any earlier timer.
    void scheduleEnd(double seconds, std::function<void()> expired);
    bool hasTimer() const { return timer_ != nullptr; }

    // Ends everything: both kinds of reveal, the watch and the timer.
    void end();

private:
    Dispatch& dispatch_;
    bool allRevealed_ = false;
    std::optional<TemporaryReveal> temporary_;
    std::unique_ptr<NativeMenuObservation> observation_;
    std::unique_ptr<Timer> timer_;
};

}  // namespace lilanbao
