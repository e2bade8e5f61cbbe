/*
 * Drives a VirtualTimeDispatch by hand and checks when the work given to it runs. Callbacks write
 * to local variables, the test moves the clock with advance() or drains queued work with runMain()
 * or runUntilIdle(), and only then are the variables read. Nothing sleeps, so the results do not
 * depend on real time.
 */
#include "platform/virtualtime/virtual_time_dispatch.h"

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

TEST(virtual_time_dispatch, work_runs_in_time_order_at_its_own_time)
{
    VirtualTimeDispatch dispatch(100.0);
    std::vector<std::pair<std::string, double>> ran;
    const auto record = [&](std::string name) { return [&, name] { ran.emplace_back(name, dispatch.uptime()); }; };
    dispatch.after(0.6, record("late"));
    dispatch.after(0.4, record("early"));
    dispatch.async(record("now"));
    auto cancelled = dispatch.after(0.5, record("cancelled"));
    cancelled->cancel();
    EXPECT_FALSE(cancelled->isPending());

    dispatch.advance(0.5);
    // "early" was due at 100 + 0.4 and must see exactly that time, although advance() goes on to
    // 100.5.
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, double>>{{"now", 100.0}, {"early", 100.4}}));
    EXPECT_DOUBLE_EQ(dispatch.uptime(), 100.5);
    dispatch.advance(1.0);
    EXPECT_EQ(ran.back(), (std::pair<std::string, double>{"late", 100.6}));
}

TEST(virtual_time_dispatch, background_work_waits_until_asked_and_posts_back)
{
    VirtualTimeDispatch dispatch;
    std::vector<std::string> ran;
    dispatch.background(QueuePriority::userInitiated, [&] {
        ran.push_back("scan");
        dispatch.async([&] { ran.push_back("completion"); });
    });
    dispatch.runMain();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(dispatch.pendingBackground(), 1u);
    dispatch.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"scan", "completion"}));
}

TEST(virtual_time_dispatch, timers_repeat_until_invalidated)
{
    VirtualTimeDispatch dispatch;
    int repeats = 0;
    int once = 0;
    auto timer = dispatch.repeating(15, 1, [&] { ++repeats; });
    auto single = dispatch.once(1, 0, [&] { ++once; });
    // A 15-second period falls due at 15, 30 and 45, so 46 seconds give three repeats.
    dispatch.advance(46);
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(once, 1);
    timer->invalidate();
    dispatch.advance(100);
    EXPECT_EQ(repeats, 3);
    auto dropped = dispatch.repeating(1, 0, [&] { ++repeats; });
    // Giving up the handle must stop the timer just as invalidate() does.
    dropped.reset();
    dispatch.advance(10);
    EXPECT_EQ(repeats, 3);
}

}  // namespace
}  // namespace lilanbao
