#pragma once

#include "platform/dispatch.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace lilanbao {

// The refresh cycle: which scan is the current one, whether one is running, whether another was
// asked for meanwhile, when the last one began, and the timers that start scans. One scan runs at a time;
// a request while one runs is kept and served once it ends. A scan that is no longer the current
// one (a newer refresh began, or the feature went away) comes back stale and is dropped.
class RefreshCycle {
public:
    // A refresh is asked for: false when a scan is running, which is then run again once it ends.
    bool admit()
    {
        if (inFlight_)
            requested_ = true;
        return !inFlight_;
    }
    // A new scan generation: every scan still out becomes stale.
    std::int64_t nextGeneration() { return ++generation_; }
    // The scan of the current generation started at `now` (uptime, seconds).
    void started(double now)
    {
        inFlight_ = true;
        lastStart_ = now;
    }
    // A scan came back: true when it is the current one (and no scan runs any longer).
    bool finished(std::int64_t generation)
    {
        if (generation != generation_)
            return false;
        inFlight_ = false;
        return true;
    }
    // Whether a refresh was asked for while the scan ran; asking clears it.
    bool takeRequest()
    {
        const bool requested = requested_;
        requested_ = false;
        return requested;
    }

    // The repeating check that decides whether a scan is due. The timer is owned here; `tick`
    // guards itself against its owner being gone, as every dispatched block does.
    void startTimer(Dispatch& dispatch, double interval, double tolerance, std::function<void()> tick)
    {
        timer_ = dispatch.repeating(interval, tolerance, std::move(tick));
    }
    bool timerRunning() const { return timer_ != nullptr; }
    // A burst of running-application changes runs `work` once, `seconds` after the first.
    void coalesce(Dispatch& dispatch, double seconds, std::function<void()> work)
    {
        if (coalesced_ && coalesced_->isPending())
            return;
        coalesced_ = dispatch.after(seconds, std::move(work));
    }
    // At quit: nothing starts a scan any more.
    void stop()
    {
        timer_.reset();
        if (coalesced_)
            coalesced_->cancel();
        coalesced_.reset();
    }

    std::int64_t generation() const { return generation_; }
    bool inFlight() const { return inFlight_; }
    // Uptime at the start of the last scan, in seconds.
    double lastStart() const { return lastStart_; }

private:
    std::int64_t generation_ = 0;
    bool inFlight_ = false;
    bool requested_ = false;
    double lastStart_ = 0;
    std::unique_ptr<Timer> timer_;
    std::shared_ptr<DelayedWork> coalesced_;
};

}  // namespace lilanbao
