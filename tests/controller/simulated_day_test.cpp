// A day of uptime in virtual time on the real controller. Nothing it registers or schedules may
// pile up, and every switch it turned off comes back on at quit. The week-long run with memory
// and CPU figures is the simulated_week tool.
#include "support/simulated_uptime.h"

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

TEST(simulated_day, a_day_of_uptime_leaves_no_registration_or_work_behind)
{
    testing::SimulatedUptime uptime;
    uptime.dispatch().advance(120);
    const std::size_t registrations = uptime.session().registrationCount();
    const std::size_t pending = uptime.dispatch().pendingMain();
    const auto scansBefore = uptime.controller->features().menuBarScans.generation();
    ASSERT_GT(registrations, 0u);

    testing::DayTally tally;
    uptime.liveOneDay(0, tally);
    uptime.settle();

    EXPECT_GT(uptime.controller->features().menuBarScans.generation(), scansBefore + 24 * 60 / 3) << "it kept scanning all day";
    EXPECT_GE(tally.positionChanges, 20) << "positions changed";
    EXPECT_GE(tally.switchedOff.size(), 4u) << "applications were switched off during the day";
    EXPECT_GE(tally.menusOpened, 12) << "collected icons' menus were opened and closed";
    EXPECT_GE(tally.drawersOpened, 24) << "the drawer opened every hour";
    EXPECT_GE(tally.reveals, 12) << "reveals happened";
    EXPECT_EQ(uptime.session().registrationCount(), registrations) << "observers and liveness tokens are not left behind";
    EXPECT_LE(uptime.dispatch().pendingMain(), pending + 2) << "no timers or delayed work pile up";
    EXPECT_FALSE(uptime.controller->features().temporaryReveals.revealed());

    EXPECT_TRUE(uptime.controller->applicationShouldTerminate());
    for (const std::string& app : testing::SimulatedUptime::apps)
        EXPECT_FALSE(uptime.session().switchedOff(app)) << app << " is back on at quit";
}

}  // namespace
}  // namespace lilanbao
