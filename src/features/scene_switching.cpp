/*
 * Turns display and wake notifications into a profile switch. Each notification restarts one
 * settle timer; when it fires, `evaluate` asks the scene configuration for a target and saves it
 * as the active profile. If an interaction is open, only `waiting_` is set, and `runWaiting` later
 * evaluates afresh, so the target fits the situation at that time rather than the one that first
 * asked.
 */
#include "features/scene_switching.h"

#include "features/interactions.h"
#include "features/saved_changes.h"
#include "settings/store.h"

#include <algorithm>
#include <set>
#include <string>

namespace lilanbao {

SceneSwitching::SceneSwitching(Services services, Consequences consequences)
    : services_(services)
    , consequences_(std::move(consequences))
{
}

void SceneSwitching::start()
{
    // The captured `life` is tested before `this` is used, in case the callback runs after this
    // object is gone.
    displayObserver_ = services_.displays.observeChanges([this, life = life_.watch()] {
        if (life.alive())
            scheduleEvaluation();
    });
    wakeObserver_ = services_.workspace.observeWake([this, life = life_.watch()] {
        if (life.alive())
            scheduleEvaluation();
    });
}

void SceneSwitching::stop()
{
    if (settling_)
        settling_->cancel();
    displayObserver_.reset();
    wakeObserver_.reset();
    waiting_ = false;
}

void SceneSwitching::scheduleEvaluation()
{
    if (settling_)
        settling_->cancel();
    // Each notification starts the wait over: with ones at 0, 0.3 and 0.5 s, the evaluation runs
    // once, at about 1.1 s.
    settling_ = services_.dispatch.after(settleDelay, [this, life = life_.watch()] {
        if (!life.alive())
            return;
        evaluate();
        if (consequences_.displaysSettled)
            consequences_.displaysSettled();
    });
}

bool SceneSwitching::hasExternalDisplay() const
{
    const auto displays = services_.displays.onlineDisplays();
    return std::any_of(displays.begin(), displays.end(), [](const Display& display) { return !display.builtIn; });
}

void SceneSwitching::evaluate()
{
    const Settings& settings = services_.store.value();
    const SceneConfiguration scenes = settings.additions ? settings.additions->scenes : SceneConfiguration{};
    std::set<std::string> available;
    for (const Profile& profile : settings.profiles)
        available.insert(profile.id);
    const auto target = scenes.target(hasExternalDisplay(), available, settings.activeID);
    if (!target) {
        // No target also drops a switch that was waiting, since the situation no longer asks for
        // it.
        waiting_ = false;
        return;
    }
    // Never under the user's hands: the switch waits for the reveal or the sheet to end.
    if (services_.interactions.busy()) {
        waiting_ = true;
        return;
    }
    // Cleared before the save, so a failed save is not tried again by `runWaiting`.
    waiting_ = false;
    if (!services_.changes.save([&target](Settings& changed) { changed.activeID = *target; }))
        return;
    if (consequences_.switched)
        consequences_.switched();
}

void SceneSwitching::runWaiting()
{
    if (waiting_)
        evaluate();
}

void SceneSwitching::togglePause()
{
    if (!services_.store.value().additions)
        return;
    const bool saved = services_.changes.save(
        [](Settings& settings) { settings.additions->scenes.manuallyPaused = !settings.additions->scenes.manuallyPaused; });
    if (saved)
        evaluate();
}

}  // namespace lilanbao
