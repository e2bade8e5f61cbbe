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

}  // namespace
}  // namespace lilanbao
