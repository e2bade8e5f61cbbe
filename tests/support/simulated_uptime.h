#pragma once

// Days of uptime in virtual time on the real controller over the virtual Mac: applications
// launching, quitting and relaunching every five minutes, each hour a position change saved to
// the active profile, a collected icon opened from the drawer and its menu closed again, the
// drawer opened and closed from the status item, and all collected icons revealed; a display plugged in and out twice a day, a night's
// sleep and a profile switch a day. Shared by the simulated day in the suite and the simulated week tool.
#include "controller/app_controller.h"
#include "support/controller_bed.h"
#include "support/settings_builder.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace lilanbao::testing {

// What a simulated day did, so a run can show that it exercised what it claims to.
struct DayTally {
    int positionChanges = 0;
    int reveals = 0;
    int menusOpened = 0;
    int drawersOpened = 0;
    std::set<std::string> switchedOff;  // applications seen switched off in the hourly samples
};

struct SimulatedUptime : ControllerBed {
    inline static const std::vector<std::string> apps = {"a", "b", "c", "d", "e", "f"};

    SimulatedUptime()
        : ControllerBed(scenarioWith({application("a", "com.a", {statusItem("a")}), application("b", "com.b", {statusItem("b")}),
                                      application("c", "com.c", {statusItem("c")}), application("d", "com.d", {statusItem("d")}),
                                      application("e", "com.e", {statusItem("e")}), application("f", "com.f", {statusItem("f")})}),
                        SettingsBuilder()
                            .profile("I", "内置", {{"com.a", "收纳"}, {"com.b", "隐藏"}})
                            .profile("E", "外接", {{"com.c", "收纳"}})
                            .seen({"com.a", "com.b", "com.c", "com.d", "com.e", "com.f"})
                            .scenes("I", "E")
                            .json()
                            .c_str())
    {
        launch();
    }

    const Profile& activeProfile() const
    {
        const Settings& settings = controller->store().value();
        return *std::find_if(settings.profiles.begin(), settings.profiles.end(),
                             [&](const Profile& profile) { return profile.id == settings.activeID; });
    }

    // Opens the first running collected icon as a click in the drawer does, then closes its menu.
    bool openACollectedMenu()
    {
        const Profile& profile = activeProfile();
        const auto& items = controller->scan().items();
        const auto collected = std::find_if(items.begin(), items.end(), [&](const BarItemPtr& item) {
            const auto position = profile.sections.find(item->bundleID);
            return !item->isPlaceholder && position != profile.sections.end() && position->second == "收纳";
        });
        if (collected == items.end())
            return false;
        // A copy: the scans that follow replace the controller's list.
        const BarItemPtr item = *collected;
        controller->features().openingItems.activate(item, std::nullopt);
        dispatch().advance(2);
        const std::string appId = item->bundleID.substr(std::string("com.").size());
        bool opened = false;
        for (const auto& visible : session().menuBar())
            if (visible.appId == appId && visible.menuOpen && !opened) {
                session().finishMenuAt({visible.frame.x + 1, visible.frame.y + 1}, {});
                opened = true;
            }
        dispatch().advance(3);
        return opened;
    }

    // One day of 1440 virtual minutes; `day` counts from 0 and varies what changes.
    void liveOneDay(int day, DayTally& tally)
    {
        static const char* const positions[] = {"收纳", "隐藏", "显示"};
        for (int minute = 1; minute <= 24 * 60; ++minute) {
            const int hour = minute / 60;
            if (minute % 5 == 0) {
                // Each application in turn, and each in turn quits, starts and restarts.
                const int step = minute / 5 + day * 7;
                const std::string& app = apps[static_cast<std::size_t>(step) % apps.size()];
                switch ((step / static_cast<int>(apps.size())) % 3) {
                case 0:
                    session().quit(app);
                    break;
                case 1:
                    session().launch(app);
                    break;
                default:
                    session().relaunch(app);
                    break;
                }
            }
            if (minute % 60 == 30) {
                const std::string bundle = "com." + apps[static_cast<std::size_t>(hour + day) % apps.size()];
                const char* position = positions[(hour / static_cast<int>(apps.size()) + day) % 3];
                controller->features().profiles.saveProfileChange([&](Settings& settings) {
                    for (Profile& profile : settings.profiles)
                        if (profile.id == settings.activeID)
                            profile.sections[bundle] = position;
                });
                const Profile& profile = activeProfile();
                if (profile.sections.count(bundle) && profile.sections.at(bundle) == position)
                    ++tally.positionChanges;
                dispatch().advance(5);
                for (const std::string& app : apps)
                    if (session().switchedOff(app))
                        tally.switchedOff.insert(app);
            }
            if (minute % 60 == 40 && openACollectedMenu())
                ++tally.menusOpened;
            if (minute % 60 == 45) {
                // The drawer opened and closed from the status item, with its dismiss monitors.
                platform.statusBar.item()->click(MouseButton::left);
                dispatch().advance(1);
                tally.drawersOpened += controller->features().drawer.panel() && controller->features().drawer.panel()->isVisible() ? 1 : 0;
                platform.statusBar.item()->click(MouseButton::left);
            }
            if (minute % 60 == 50) {
                controller->features().temporaryReveals.revealCollected();
                tally.reveals += controller->features().temporaryReveals.revealed() ? 1 : 0;
            }
            if (minute == 9 * 60 || minute == 18 * 60)
                plugMonitor(true);
            if (minute == 12 * 60 || minute == 20 * 60)
                plugMonitor(false);
            if (minute == 14 * 60)
                controller->features().profiles.profileChanged(day % 2 == 0 ? 1 : 0);
            if (minute == 1 * 60)
                session().sleep();
            if (minute == 7 * 60)
                session().wake();
            dispatch().advance(60);
            // Virtual time runs no Qt event loop. The real one delivers what widgets post (layout
            // and repaint requests, queued calls) and deletes what they hand to deleteLater (the
            // item table's cell controls, rebuilt on every change); without this both pile up.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Every application running again, and time to settle.
    void settle()
    {
        for (const std::string& app : apps)
            session().launch(app);
        dispatch().advance(600);
    }
};

}  // namespace lilanbao::testing
