/*
 * Keeps a simulated clock and two queues: main entries sorted by due time, background work in
 * submission order. async(), after() and both kinds of timer end in schedule(), and runNextDue()
 * is the one place that takes main entries out, moving the clock up to each due time as it goes. A
 * recursive mutex guards the clock and both queues; work is taken out under it and called after
 * the function has let go of it.
 */
#include "platform/virtualtime/virtual_time_dispatch.h"

namespace lilanbao {

class VirtualTimeDispatch::Work final : public DelayedWork {
public:
    explicit Work(std::function<void()> work)
        : work_(std::move(work))
    {
    }
    void cancel() override
    {
        // The entry stays queued until its due time; run() then passes over it.
        cancelled_ = true;
        work_ = nullptr;
    }
    bool isPending() const override { return !cancelled_ && !ran_; }
    void run()
    {
        if (cancelled_ || ran_)
            return;
        ran_ = true;
        // Moved to a local first, so a cancel() from inside the work cannot destroy the closure
        // while it runs.
        auto work = std::move(work_);
        work();
    }

private:
    std::function<void()> work_;
    bool cancelled_ = false;
    bool ran_ = false;
};

class VirtualTimeDispatch::RepeatingTimer final : public Timer {
public:
    RepeatingTimer(VirtualTimeDispatch& dispatch, double interval, bool repeats, std::function<void()> work)
        : dispatch_(dispatch)
        , interval_(interval)
        , repeats_(repeats)
        , work_(std::make_shared<std::function<void()>>(std::move(work)))
    {
        arm();
    }
    ~RepeatingTimer() override { invalidate(); }
    void invalidate() override
    {
        *valid_ = false;
        if (pending_)
            pending_->cancel();
    }

private:
    void arm()
    {
        pending_ = dispatch_.schedule(dispatch_.uptime() + interval_, [this, valid = valid_, work = work_] {
            if (!*valid)
                return;
            // Re-arming comes before the call, so the work can stop its own next firing or destroy
            // the timer; the captured copies keep flag and closure alive, and no member is touched
            // afterwards.
            if (repeats_)
                arm();
            else
                *valid = false;
            (*work)();
        });
    }

    VirtualTimeDispatch& dispatch_;
    double interval_;
    bool repeats_;
    std::shared_ptr<std::function<void()>> work_;
    std::shared_ptr<bool> valid_ = std::make_shared<bool>(true);
    std::shared_ptr<Work> pending_;
};

VirtualTimeDispatch::VirtualTimeDispatch(double startUptime, double startWallClock)
    : now_(startUptime)
    , wallOffset_(startWallClock - startUptime)
{
}

VirtualTimeDispatch::~VirtualTimeDispatch() = default;

std::shared_ptr<VirtualTimeDispatch::Work> VirtualTimeDispatch::schedule(double due, std::function<void()> work)
{
    // async() and after() already hold this mutex, to read the clock and insert in one step, so it
    // has to be recursive.
    std::lock_guard lock(mutex_);
    auto item = std::make_shared<Work>(std::move(work));
    // The sequence number orders entries with equal due times by submission.
    main_.emplace(std::make_pair(due, nextSequence_++), item);
    return item;
}

void VirtualTimeDispatch::async(std::function<void()> work)
{
    std::lock_guard lock(mutex_);
    schedule(now_, std::move(work));
}

std::shared_ptr<DelayedWork> VirtualTimeDispatch::after(double seconds, std::function<void()> work)
{
    std::lock_guard lock(mutex_);
    return schedule(now_ + std::max(0.0, seconds), std::move(work));
}

void VirtualTimeDispatch::background(QueuePriority, std::function<void()> work)
{
    std::lock_guard lock(mutex_);
    background_.push_back(std::move(work));
}

std::unique_ptr<Timer> VirtualTimeDispatch::repeating(double interval, double, std::function<void()> work)
{
    return std::make_unique<RepeatingTimer>(*this, interval, true, std::move(work));
}

std::unique_ptr<Timer> VirtualTimeDispatch::once(double interval, double, std::function<void()> work)
{
    return std::make_unique<RepeatingTimer>(*this, interval, false, std::move(work));
}

double VirtualTimeDispatch::uptime() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

double VirtualTimeDispatch::wallClock() const
{
    std::lock_guard lock(mutex_);
    return now_ + wallOffset_;
}

bool VirtualTimeDispatch::runNextDue(double until)
{
    std::shared_ptr<Work> work;
    {
        std::lock_guard lock(mutex_);
        const auto first = main_.begin();
        if (first == main_.end() || first->first.first > until)
            return false;
        // Overdue work leaves the clock where it is, so time does not run backwards.
        now_ = std::max(now_, first->first.first);
        work = first->second;
        main_.erase(first);
    }
    work->run();
    return true;
}

std::size_t VirtualTimeDispatch::runMain()
{
    std::size_t count = 0;
    while (runNextDue(uptime()))
        ++count;
    return count;
}

std::size_t VirtualTimeDispatch::runBackground()
{
    std::size_t count = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (background_.empty())
                return count;
            work = std::move(background_.front());
            background_.pop_front();
        }
        work();
        ++count;
    }
}

void VirtualTimeDispatch::runUntilIdle()
{
    // A sum, not ||, so each round drains both queues; it ends after a round that ran nothing.
    while (runMain() + runBackground() > 0) {}
}

void VirtualTimeDispatch::advance(double seconds)
{
    const double target = uptime() + seconds;
    runUntilIdle();
    // Background work posted by an entry runs before time moves on. With a 4-second repeating
    // timer armed at 1000, advance(10) fires it at 1004 and 1008, then sets the clock to 1010.
    while (runNextDue(target))
        runUntilIdle();
    std::lock_guard lock(mutex_);
    now_ = std::max(now_, target);
}

std::size_t VirtualTimeDispatch::pendingBackground() const
{
    std::lock_guard lock(mutex_);
    return background_.size();
}

std::size_t VirtualTimeDispatch::pendingMain() const
{
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    // Cancelled entries still in the queue are left out.
    for (const auto& [key, work] : main_)
        if (work->isPending())
            ++count;
    return count;
}

}  // namespace lilanbao
