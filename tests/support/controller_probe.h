#pragma once

#include "controller/app_controller.h"

namespace lilanbao::testing {

// What the tests read of the controller's run-time state beyond what its windows show: the
// visibility requests, the timers, the running applications and the quit.
class ControllerProbe {
public:
    explicit ControllerProbe(const AppController& controller)
        : controller_(controller)
    {
    }

    double lastScanAt() const { return controller_.refreshCycle_.lastStart(); }
    const std::set<std::string>& runningBundleIDs() const { return controller_.runningBundleIDs_; }
    bool hasRefreshTimer() const { return controller_.refreshCycle_.timerRunning(); }
    bool terminated() const { return controller_.terminated_; }

private:
    const AppController& controller_;
};

}  // namespace lilanbao::testing
