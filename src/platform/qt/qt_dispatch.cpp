#include "platform/qt/qt_dispatch.h"

#include <QCoreApplication>
#include <QPointer>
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

}  // namespace

QtDispatch::QtDispatch()
    : userInitiated_(std::make_unique<QThreadPool>())
    , utility_(std::make_unique<QThreadPool>())
{
    userInitiated_->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    utility_->setMaxThreadCount(2);
}

QtDispatch::~QtDispatch()
{
    userInitiated_->waitForDone();
    utility_->waitForDone();
}

void QtDispatch::stop()
{
    stopped_ = true;
    userInitiated_->clear();
    utility_->clear();
    userInitiated_->waitForDone();
    utility_->waitForDone();
    // Every queued block, delayed block and timer checks `stopped_` before it runs.
    QCoreApplication::removePostedEvents(&context_);
}

void QtDispatch::async(std::function<void()> work)
{
    if (stopped_)
        return;
    QMetaObject::invokeMethod(
        &context_,
        [this, work = std::move(work)] {
            if (!stopped_)
                work();
        },
        Qt::QueuedConnection);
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
    if (QThread::currentThread() == context_.thread())
        QTimer::singleShot(milliseconds(seconds), &context_, std::move(run));
    else
        QMetaObject::invokeMethod(
            &context_,
            [this, seconds, run = std::move(run)]() mutable { QTimer::singleShot(milliseconds(seconds), &context_, std::move(run)); },
            Qt::QueuedConnection);
    return delayed;
}

void QtDispatch::background(QueuePriority priority, std::function<void()> work)
{
    if (stopped_)
        return;
    QThreadPool& pool = priority == QueuePriority::userInitiated ? *userInitiated_ : *utility_;
    pool.start(std::move(work), priority == QueuePriority::userInitiated ? 1 : 0);
}

std::unique_ptr<Timer> QtDispatch::makeTimer(double interval, double tolerance, bool repeats, std::function<void()> work)
{
    if (stopped_)
        return std::make_unique<QtTimer>(nullptr);
    auto* timer = new QTimer(&context_);
    timer->setInterval(milliseconds(interval));
    timer->setSingleShot(!repeats);
    timer->setTimerType(tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &context_, [this, work = std::move(work)] {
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
