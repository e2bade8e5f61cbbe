#pragma once

#include "platform/dispatch.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

namespace lilanbao {

// A Dispatch for tests: time stands still until the test advances it, and main-queue and
// background work run only when the test asks, on the test's thread, in a fixed order.
class VirtualTimeDispatch final : public Dispatch {
public:
    explicit VirtualTimeDispatch(double startUptime = 1000.0, double startWallClock = 1'800'000'000.0);
    ~VirtualTimeDispatch() override;

    void async(std::function<void()> work) override;
    std::shared_ptr<DelayedWork> after(double seconds, std::function<void()> work) override;
    void background(QueuePriority priority, std::function<void()> work) override;
    std::unique_ptr<Timer> repeating(double interval, double tolerance, std::function<void()> work) override;
    std::unique_ptr<Timer> once(double interval, double tolerance, std::function<void()> work) override;
    double uptime() const override;
    double wallClock() const override;

    // Runs main-queue work that is due now, including work it adds for now; returns the count.
    std::size_t runMain();
    // Runs queued background work in submission order (each may post main work); returns the count.
    std::size_t runBackground();
    // Alternates the two until nothing is due now.
    void runUntilIdle();
    // Moves time forward, running everything that falls due on the way at its own time.
    void advance(double seconds);

    std::size_t pendingBackground() const;
    std::size_t pendingMain() const;  // due now or later

private:
    class Work;
    class RepeatingTimer;

    std::shared_ptr<Work> schedule(double due, std::function<void()> work);
    bool runNextDue(double until);

    mutable std::recursive_mutex mutex_;
    double now_;
    double wallOffset_;
    std::uint64_t nextSequence_ = 0;
    std::multimap<std::pair<double, std::uint64_t>, std::shared_ptr<Work>> main_;
    std::deque<std::function<void()>> background_;
};

}  // namespace lilanbao
