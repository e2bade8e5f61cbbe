/*
 * Stands in for the real updater so that a test can steer the update service by hand. One object
 * plays both roles: it is the controller, and updater() returns that same object as the updater. A
 * test sets the public fields to choose the answers, calls changed() to run the callbacks that
 * observe() stored, and reads the counters afterwards.
 */
#pragma once

#include "updates/updater.h"

#include <map>
#include <vector>

namespace lilanbao::updates::testing {

// A standard updater controller that records what it is asked and lets a test raise events.
class FakeUpdater final : public UpdaterController, public Updater {
public:
    explicit FakeUpdater(UpdaterDelegate& updaterDelegate)
        : delegate(updaterDelegate)
    {
    }

    Updater& updater() override { return *this; }
    void checkForUpdates() override { ++checks; }

    bool start(std::string* error) override
    {
        if (!startSucceeds && error)
            *error = "refused";
        started = startSucceeds;
        return startSucceeds;
    }
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool enabled) override
    {
        if (!refusesAutomaticChange)
            automatic = enabled;
    }
    std::optional<double> lastUpdateCheckDate() const override { return lastCheck; }
    std::optional<std::string> whyPaused() const override { return paused; }
    ObservationToken observe(UpdaterProperty property, std::function<void()> onChange) override
    {
        observers[property].push_back(std::move(onChange));
        // The token has no link to the stored callback, so dropping it does not unregister
        // anything; callbacks stay in the map as long as the fake lives.
        return std::make_unique<Observation>();
    }
    void changed(UpdaterProperty property)
    {
        // A property without observers gets an empty list here, so nothing runs.
        for (const auto& observer : observers[property])
            observer();
    }

    UpdaterDelegate& delegate;
    bool startSucceeds = true;
    bool started = false;
    bool canCheck = true;
    bool automatic = false;
    bool refusesAutomaticChange = false;
    std::optional<double> lastCheck;
    std::optional<std::string> paused;
    int checks = 0;
    std::map<UpdaterProperty, std::vector<std::function<void()>>> observers;
};

}  // namespace lilanbao::updates::testing
