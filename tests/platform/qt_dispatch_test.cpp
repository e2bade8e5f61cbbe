#include "platform/qt/qt_dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lilanbao {
namespace {

// Runs the event loop until `done` or a generous deadline; never a timing assertion.
void runUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(qt_dispatch, main_queue_background_and_delayed_work)
{
    QtDispatch dispatch;
    std::vector<std::string> order;
    std::atomic<bool> backgroundOffMain{false};
    QThread* main = QThread::currentThread();

    dispatch.background(QueuePriority::userInitiated, [&] {
        backgroundOffMain = QThread::currentThread() != main;
        dispatch.async([&] { order.push_back(QThread::currentThread() == main ? "completion on main" : "completion elsewhere"); });
    });
    auto cancelled = dispatch.after(0.01, [&] { order.push_back("cancelled"); });
    cancelled->cancel();
    dispatch.after(0.02, [&] { order.push_back("delayed"); });
    runUntil([&] { return order.size() >= 2; });

    EXPECT_TRUE(backgroundOffMain);
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::string>{"completion on main", "delayed"}));
    EXPECT_FALSE(cancelled->isPending());
}

TEST(qt_dispatch, timers_repeat_until_dropped_and_clocks_advance)
{
    QtDispatch dispatch;
    int ticks = 0;
    auto timer = dispatch.repeating(0.01, 0, [&] { ++ticks; });
    runUntil([&] { return ticks >= 3; });
    EXPECT_GE(ticks, 3);
    timer.reset();
    const int stopped = ticks;
    int once = 0;
    auto single = dispatch.once(0.01, 0, [&] { ++once; });
    runUntil([&] { return once >= 1; });
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ticks, stopped);
    EXPECT_EQ(once, 1);
    EXPECT_GT(dispatch.uptime(), 0);
    EXPECT_GT(dispatch.wallClock(), 1.7e9);
}

TEST(qt_dispatch, stopping_waits_for_running_background_work_and_then_runs_nothing)
{
    QtDispatch dispatch;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<int> ranAfterStop{0};
    dispatch.background(QueuePriority::userInitiated, [&] {
        started = true;
        QThread::msleep(100);
        finished = true;
        dispatch.async([&] { ++ranAfterStop; });  // a result posted back as the program ends
    });
    while (!started)
        QThread::yieldCurrentThread();
    dispatch.after(0, [&] { ++ranAfterStop; });
    auto timer = dispatch.repeating(0.001, 0, [&] { ++ranAfterStop; });
    dispatch.async([&] { ++ranAfterStop; });

    dispatch.stop();
    EXPECT_TRUE(finished) << "stop returns only once running work has finished";
    dispatch.background(QueuePriority::utility, [&] { ++ranAfterStop; });
    dispatch.async([&] { ++ranAfterStop; });
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ranAfterStop, 0);
}

// Plain data, neither atomic nor locked, handed from thread to thread only by the dispatch: each
// step reads what the one before wrote. The queues order that, but Qt does it where
// ThreadSanitizer cannot see; under it, a hand-over the dispatch does not mark is a race report,
// and the process fails. Several rounds, so pool threads are reused: a thread's creation alone
// would order the first round.
TEST(qt_dispatch, what_a_thread_wrote_before_handing_work_over_is_seen_where_it_runs)
{
    QtDispatch dispatch;
    std::vector<std::string> trail;
    int rounds = 0;
    std::function<void()> round = [&] {
        trail.push_back("main");
        dispatch.background(QueuePriority::utility, [&] {
            trail.push_back("utility");
            dispatch.async([&] {
                trail.push_back("main queue");
                dispatch.background(QueuePriority::userInitiated, [&] {
                    trail.push_back("user initiated");
                    dispatch.after(0.001, [&] {
                        trail.push_back("delayed");
                        if (++rounds < 4)
                            round();
                    });
                });
            });
        });
    };
    round();
    runUntil([&] { return rounds == 4; });

    ASSERT_EQ(rounds, 4);
    ASSERT_EQ(trail.size(), 20u);
    for (std::size_t i = 0; i < trail.size(); i += 5)
        EXPECT_EQ(std::vector<std::string>(trail.begin() + static_cast<long>(i), trail.begin() + static_cast<long>(i + 5)),
                  (std::vector<std::string>{"main", "utility", "main queue", "user initiated", "delayed"}));
}

// An application-wide event filter (the virtual Mac's reporters install three) reads every event
// before its receiver does, a block posted from another thread included. The block is delivered
// by sendPostedEvents alone, so no wake-up of the event loop orders anything by chance.
TEST(qt_dispatch, an_application_event_filter_reads_a_block_from_another_thread_before_it_runs)
{
    class TypeReader final : public QObject {
    public:
        bool eventFilter(QObject*, QEvent* event) override
        {
            types.push_back(event->type());
            return false;
        }
        std::vector<QEvent::Type> types;
    } reader;
    QCoreApplication::instance()->installEventFilter(&reader);
    QtDispatch dispatch;
    std::atomic<bool> posted{false};
    bool ran = false;
    dispatch.background(QueuePriority::utility, [&] {
        dispatch.async([&] { ran = true; });
        posted.store(true, std::memory_order_relaxed);
    });
    while (!posted.load(std::memory_order_relaxed))
        QThread::yieldCurrentThread();

    QCoreApplication::sendPostedEvents();
    QCoreApplication::instance()->removeEventFilter(&reader);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(reader.types.empty());
}

// The end of the program reads and frees what background work left: a result it stored, and the
// blocks it queued that the stop drops unrun, destroyed on the main thread. Nothing but `stop()`
// orders those after the work: the flag below is relaxed, so it orders nothing, and the pool is
// given time to go idle, so that `stop()` need not wait for it (a pthread condition inside Qt's
// wait would order it for the sanitizer by chance).
TEST(qt_dispatch, what_background_work_left_is_ordered_before_the_end_of_stop)
{
    QtDispatch dispatch;
    std::string result;
    std::atomic<bool> queued{false};
    std::atomic<int> ran{0};
    dispatch.background(QueuePriority::utility, [&] {
        result = "written in the background";
        dispatch.async([&ran, held = std::make_shared<std::string>("made in the background")] { ran += static_cast<int>(held->size()); });
        dispatch.after(0,
                       [&ran, held = std::make_shared<std::string>("made in the background")] { ran += static_cast<int>(held->size()); });
        queued.store(true, std::memory_order_relaxed);
    });
    while (!queued.load(std::memory_order_relaxed))
        QThread::yieldCurrentThread();
    QThread::msleep(100);

    dispatch.stop();
    EXPECT_EQ(result, "written in the background");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace lilanbao
