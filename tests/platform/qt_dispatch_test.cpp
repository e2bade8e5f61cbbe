#include "platform/qt/qt_dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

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

}  // namespace
}  // namespace lilanbao
