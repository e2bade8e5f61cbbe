#include "platform/qt/qt_dispatch.h"

#include "platform/qt/thread_handover.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <ctime>

namespace lilanbao {
namespace {

class QtDelayedWork final : public DelayedWork {
public:
    void cancel() override { state_->store(cancelled); }
    bool isPending() const override { return state_->load() == pending; }

    enum State { pending, ran, cancelled };
    std::shared_ptr<std::atomic<int>> state_ = std::make_shared<std::atomic<int>>(pending);
};

class QtTimer final : public Timer {
public:
    explicit QtTimer(QTimer* timer)
        : timer_(timer)
    {
    }
    ~QtTimer() override { invalidate(); }
    void invalidate() override
    {
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
            timer_ = nullptr;
        }
    }

private:
    QPointer<QTimer> timer_;
};

int milliseconds(double seconds)
{
    return static_cast<int>(std::max(0.0, seconds) * 1000.0 + 0.5);
}

// One block for the main queue, posted as an event from whichever thread queued it. Qt deletes
// it on the main thread once it ran, or unrun when the queue's events are removed.
class QueuedWork final : public QEvent {
public:
    static QEvent::Type kind()
    {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }

    explicit QueuedWork(std::function<void()> work)
        : QEvent(kind())
        , work_(std::move(work))
    {
        thread_handover::handOver(this);
    }
    // Dropped unrun, it is still read (destroyed) on the main thread.
    ~QueuedWork() override { thread_handover::takeOver(this); }

    // Application-wide event filters (the virtual Mac's reporters) read the event's type on the
    // main thread before it reaches the queue and is taken over.
    static void* operator new(std::size_t size) { return thread_handover::allocateUnrecorded(size); }
    static void operator delete(void* memory) { ::operator delete(memory); }

    void run() const { work_(); }

private:
    std::function<void()> work_;
};

// The main queue's end: runs the blocks posted to it, unless the dispatch stopped.
class MainQueue final : public QObject {
public:
    explicit MainQueue(const std::atomic<bool>& stopped)
        : stopped_(stopped)
    {
    }

    bool event(QEvent* event) override
    {
        // A block comes from another thread: nothing of it, not even its type, is read before this.
        thread_handover::takeOver(event);
        if (event->type() != QueuedWork::kind())
            return QObject::event(event);
        if (!stopped_)
            static_cast<const QueuedWork*>(event)->run();
        return true;
    }

private:
    const std::atomic<bool>& stopped_;
};

// One block for a background queue, made on the queuing thread and run on a pool's thread. The
// pool deletes it there once it ran, or on the main thread unrun when the pool is cleared.
class BackgroundWork final : public QRunnable {
public:
    // `finished` is marked once the block ran, for whoever waits for the pool.
    BackgroundWork(std::function<void()> work, const QThreadPool* finished)
        : work_(std::move(work))
        , finished_(finished)
    {
        thread_handover::handOver(this);
    }
    ~BackgroundWork() override { thread_handover::takeOver(this); }

    void run() override
    {
        thread_handover::takeOver(this);
        {
            // Whatever the block holds is released here, before the mark below.
            const std::function<void()> work = std::move(work_);
            work();
        }
        thread_handover::handOver(finished_);
    }

private:
    std::function<void()> work_;
    const QThreadPool* finished_;
};

}  // namespace

QtDispatch::QtDispatch()
    : context_(std::make_unique<MainQueue>(stopped_))
    , userInitiated_(std::make_unique<QThreadPool>())
    , utility_(std::make_unique<QThreadPool>())
{
    userInitiated_->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    utility_->setMaxThreadCount(2);
}

QtDispatch::~QtDispatch()
{
    userInitiated_->waitForDone();
    utility_->waitForDone();
    tookOverFinishedWork();
}

void QtDispatch::stop()
{
    stopped_ = true;
    userInitiated_->clear();
    utility_->clear();
    userInitiated_->waitForDone();
    utility_->waitForDone();
    tookOverFinishedWork();
    // Every queued block, delayed block and timer checks `stopped_` before it runs.
    QCoreApplication::removePostedEvents(context_.get());
}

void QtDispatch::tookOverFinishedWork()
{
    thread_handover::takeOver(userInitiated_.get());
    thread_handover::takeOver(utility_.get());
}

void QtDispatch::post(std::function<void()> work)
{
    QCoreApplication::postEvent(context_.get(), new QueuedWork(std::move(work)));
}

void QtDispatch::async(std::function<void()> work)
{
    if (stopped_)
        return;
    post(std::move(work));
}

std::shared_ptr<DelayedWork> QtDispatch::after(double seconds, std::function<void()> work)
{
    auto delayed = std::make_shared<QtDelayedWork>();
    auto state = delayed->state_;
    auto run = [this, state, work = std::move(work)] {
        if (stopped_)
            return;
        int expected = QtDelayedWork::pending;
        if (state->compare_exchange_strong(expected, QtDelayedWork::ran))
            work();
    };
    if (QThread::currentThread() == context_->thread())
        QTimer::singleShot(milliseconds(seconds), context_.get(), std::move(run));
    else
        post(
            [this, seconds, run = std::move(run)]() mutable { QTimer::singleShot(milliseconds(seconds), context_.get(), std::move(run)); });
    return delayed;
}

void QtDispatch::background(QueuePriority priority, std::function<void()> work)
{
    if (stopped_)
        return;
    QThreadPool& pool = priority == QueuePriority::userInitiated ? *userInitiated_ : *utility_;
    pool.start(new BackgroundWork(std::move(work), &pool), priority == QueuePriority::userInitiated ? 1 : 0);
}

// Timers are made on the main thread and fire there, so nothing of theirs crosses threads (Qt
// refuses to start a timer from another thread).
std::unique_ptr<Timer> QtDispatch::makeTimer(double interval, double tolerance, bool repeats, std::function<void()> work)
{
    if (stopped_)
        return std::make_unique<QtTimer>(nullptr);
    auto* timer = new QTimer(context_.get());
    timer->setInterval(milliseconds(interval));
    timer->setSingleShot(!repeats);
    timer->setTimerType(tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, context_.get(), [this, work = std::move(work)] {
        if (!stopped_)
            work();
    });
    timer->start();
    return std::make_unique<QtTimer>(timer);
}

std::unique_ptr<Timer> QtDispatch::repeating(double interval, double tolerance, std::function<void()> work)
{
    return makeTimer(interval, tolerance, true, std::move(work));
}

std::unique_ptr<Timer> QtDispatch::once(double interval, double tolerance, std::function<void()> work)
{
    return makeTimer(interval, tolerance, false, std::move(work));
}

double QtDispatch::uptime() const
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double QtDispatch::wallClock() const
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace lilanbao
