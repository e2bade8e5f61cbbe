#pragma once

#include <functional>
#include <memory>

namespace lilanbao {

enum class QueuePriority { userInitiated, utility };

// Work scheduled for later on the main queue; cancel() before it runs and it never runs.
class DelayedWork {
public:
    virtual ~DelayedWork() = default;
    virtual void cancel() = 0;
    virtual bool isPending() const = 0;
};

// A running timer; invalidate() or destroying it stops it.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void invalidate() = 0;
};

// The main queue, background queues, timers and clocks. All main-queue work and timer
// callbacks run on the main thread; background work on other threads. Times are seconds.
class Dispatch {
public:
    virtual ~Dispatch() = default;

    virtual void async(std::function<void()> work) = 0;
    virtual std::shared_ptr<DelayedWork> after(double seconds, std::function<void()> work) = 0;
    virtual void background(QueuePriority priority, std::function<void()> work) = 0;

    virtual std::unique_ptr<Timer> repeating(double interval, double tolerance, std::function<void()> work) = 0;
    virtual std::unique_ptr<Timer> once(double interval, double tolerance, std::function<void()> work) = 0;

    // Seconds since the system started; never goes backwards.
    virtual double uptime() const = 0;
    // Seconds since 1970-01-01 UTC.
    virtual double wallClock() const = 0;
};

}  // namespace lilanbao
