#pragma once

#include <cstdint>

namespace lilanbao {

// The refresh cycle's bookkeeping: which scan is the current one, whether one is running,
// whether another was asked for meanwhile, and when the last one began. One scan runs at a time;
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

    std::int64_t generation() const { return generation_; }
    bool inFlight() const { return inFlight_; }
    // Uptime at the start of the last scan, in seconds.
    double lastStart() const { return lastStart_; }

private:
    std::int64_t generation_ = 0;
    bool inFlight_ = false;
    bool requested_ = false;
    double lastStart_ = 0;
};

}  // namespace lilanbao
