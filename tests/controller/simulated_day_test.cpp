// A day of uptime in virtual time on the real controller: applications launching, quitting and
// relaunching every few minutes, a position change and a reveal every hour, a display plugged in
// and out twice, a night's sleep and a profile switch. Nothing it registers or schedules may pile
// up, and every switch it turned off comes back on at quit. (The week-long run with memory
// figures is not part of the suite.)
#include "controller/app_controller.h"
#include "support/controller_bed.h"
#include "support/items.h"
#include "support/settings_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

const std::vector<std::string> apps = {"a", "b", "c", "d", "e", "f"};

struct Day : testing::ControllerBed {
    Day()
        : ControllerBed(scenarioWith({application("a", "com.a", {statusItem("a")}), application("b", "com.b", {statusItem("b")}),
                                      application("c", "com.c", {statusItem("c")}), application("d", "com.d", {statusItem("d")}),
                                      application("e", "com.e", {statusItem("e")}), application("f", "com.f", {statusItem("f")})}),
                        testing::SettingsBuilder()
                            .profile("I", "内置", {{"com.a", "收纳"}, {"com.b", "隐藏"}})
                            .profile("E", "外接", {{"com.c", "收纳"}})
                            .seen({"com.a", "com.b", "com.c", "com.d", "com.e", "com.f"})
                            .scenes("I", "E")
                            .json()
                            .c_str())
    {
        launch();
    }
};

TEST(simulated_day, a_day_of_uptime_leaves_no_registration_or_work_behind)
{
    Day day;
    day.dispatch().advance(120);
    const std::size_t registrations = day.session().registrationCount();
    const std::size_t pending = day.dispatch().pendingMain();
    const auto scansBefore = day.controller->scanGeneration();

    ASSERT_GT(registrations, 0u);
    const char* positions[] = {"收纳", "隐藏", "显示"};
    int changes = 0;
    std::set<std::string> everOff;
    int revealed = 0;
    for (int minute = 1; minute <= 24 * 60; ++minute) {
        const int hour = minute / 60;
        if (minute % 5 == 0) {
            const std::string& app = apps[static_cast<std::size_t>(minute / 5) % apps.size()];
            switch ((minute / 5) % 3) {
            case 0:
                day.session().quit(app);
                break;
            case 1:
                day.session().launch(app);
                break;
            default:
                day.session().relaunch(app);
                break;
            }
        }
        if (minute % 60 == 30) {
            const std::string bundle = "com." + apps[static_cast<std::size_t>(hour) % apps.size()];
            const char* position = positions[changes % 3];
            day.controller->saveProfileChange([&](Settings& settings) {
                for (Profile& profile : settings.profiles)
                    if (profile.id == settings.activeID)
                        profile.sections[bundle] = position;
            });
            const Settings& settings = day.controller->store().value();
            const auto& profile = *std::find_if(settings.profiles.begin(), settings.profiles.end(),
                                                [&](const Profile& p) { return p.id == settings.activeID; });
            if (profile.sections.count(bundle) && profile.sections.at(bundle) == position)
                ++changes;
            day.dispatch().advance(5);
            for (const std::string& app : apps)
                if (day.session().switchedOff(app))
                    everOff.insert(app);
            day.controller->revealCollected();
            revealed += day.controller->revealed() ? 1 : 0;
        }
        if (minute == 9 * 60 || minute == 18 * 60)
            day.plugMonitor(true);
        if (minute == 12 * 60 || minute == 20 * 60)
            day.plugMonitor(false);
        if (minute == 14 * 60)
            day.controller->profileChanged(1);
        if (minute == 1 * 60)
            day.session().sleep();
        if (minute == 7 * 60)
            day.session().wake();
        day.dispatch().advance(60);
    }
    for (const std::string& app : apps)
        day.session().launch(app);
    day.dispatch().advance(600);

    EXPECT_GT(day.controller->scanGeneration(), scansBefore + 24 * 60 / 3) << "it kept scanning all day";
    EXPECT_GE(changes, 12) << "positions changed";
    EXPECT_GE(everOff.size(), 2u) << "applications were switched off during the day";
    EXPECT_GE(revealed, 12) << "reveals happened";
    EXPECT_EQ(day.session().registrationCount(), registrations) << "observers and liveness tokens are not left behind";
    EXPECT_LE(day.dispatch().pendingMain(), pending + 2) << "no timers or delayed work pile up";
    EXPECT_FALSE(day.controller->revealed());

    EXPECT_TRUE(day.controller->applicationShouldTerminate());
    for (const std::string& app : apps)
        EXPECT_FALSE(day.session().switchedOff(app)) << app << " is back on at quit";
}

}  // namespace
}  // namespace lilanbao
