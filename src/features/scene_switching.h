#pragma once

#include "platform/dispatch.h"
#include "platform/displays.h"
#include "platform/liveness.h"
#include "platform/observation.h"
#include "platform/workspace.h"

#include <functional>
#include <memory>

namespace lilanbao {

class Interactions;
class SavedChanges;
class Store;

// 自动切换: the active profile follows the display situation (one profile with an external display,
// another without). Display notifications come in bursts, so a switch waits until they settle;
// and it never happens under the person's hands: while a sheet, a dialog or a reveal is open it
// waits, and runs once the last of them has closed.
//
// Owns: the display and wake observers, the settle timer, whether a switch waits.
// Reads: the displays, the stored scene configuration and profiles, the interaction scope.
// Changes: the active profile (through `SavedChanges`); after a switch, what `switched` does.
class SceneSwitching {
public:
    struct Services {
        Dispatch& dispatch;
        Displays& displays;
        Workspace& workspace;
        Store& store;
        Interactions& interactions;
        SavedChanges& changes;
    };
    // What follows, done by the features that own it.
    struct Consequences {
        std::function<void()> switched;         // the switches applied and the menu bar scanned
        std::function<void()> displaysSettled;  // after each settled burst of display changes
    };

    SceneSwitching(Services services, Consequences consequences);

    // Starts watching the displays and the wake from sleep.
    void start();
    // At quit: nothing more is watched or waits.
    void stop();

    // Switches now if the situation asks for another profile (or waits for the scope).
    void evaluate();
    // A switch that waited for the interaction scope runs now that it is free.
    void runWaiting();
    // Evaluates once the interaction scope is free (a sheet changed the configuration).
    void evaluateLater() { waiting_ = true; }
    // A switch, or a look at the situation, waits for the interaction scope.
    bool waiting() const { return waiting_; }
    // Any online display that is not built in counts, so a closed laptop with a monitor, or a
    // desktop computer, has an external display.
    bool hasExternalDisplay() const;
    // 暂停自动切换 / 恢复自动切换.
    void togglePause();

    // Seconds after the last display notification before the situation is looked at.
    static constexpr double settleDelay = 0.6;

private:
    void scheduleEvaluation();

    Services services_;
    Consequences consequences_;
    ObservationToken displayObserver_;
    ObservationToken wakeObserver_;
    std::shared_ptr<DelayedWork> settling_;
    bool waiting_ = false;
    Liveness life_;
};

}  // namespace lilanbao
