#pragma once

#include "platform/dispatch.h"

#include <QObject>

#include <atomic>

class QThreadPool;

namespace lilanbao {

// Dispatch on Qt: the main queue is the Qt event loop of the thread that created this object,
// background work runs on thread pools, timers are QTimers. Every block handed from one thread to
// another carries a `thread_handover` mark, so a ThreadSanitizer run sees the order Qt's queues
// give it.
class QtDispatch final : public Dispatch {
public:
    QtDispatch();
    ~QtDispatch() override;

    void async(std::function<void()> work) override;
    std::shared_ptr<DelayedWork> after(double seconds, std::function<void()> work) override;
    void background(QueuePriority priority, std::function<void()> work) override;
    std::unique_ptr<Timer> repeating(double interval, double tolerance, std::function<void()> work) override;
    std::unique_ptr<Timer> once(double interval, double tolerance, std::function<void()> work) override;
    double uptime() const override;
    double wallClock() const override;

    // The end of the program: waits for background work that is running, and from then on runs
    // nothing more — queued, delayed, background and timer work is dropped. Called before
    // anything that work may read is destroyed.
    void stop();
    bool stopped() const { return stopped_; }

private:
    std::unique_ptr<Timer> makeTimer(double interval, double tolerance, bool repeats, std::function<void()> work);
    // Queues `work` on the main queue from any thread.
    void post(std::function<void()> work);
    // Once the pools have no work left: what their work did happens before what follows.
    void tookOverFinishedWork();

    std::atomic<bool> stopped_ = false;
    // The main queue's blocks are posted to it; parent and context of its timers.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<QThreadPool> userInitiated_;
    std::unique_ptr<QThreadPool> utility_;
};

}  // namespace lilanbao
