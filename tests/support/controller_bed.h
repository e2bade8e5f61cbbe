#pragma once

#include "controller/app_controller.h"
#include "support/test_platform.h"

#include <memory>
#include <optional>

namespace lilanbao::testing {

// A controller on a virtual Mac with virtual time; `launch()` runs the launch sequence and the
// first scan with its on-screen check.
struct ControllerBed {
    explicit ControllerBed(virtualmac::Scenario scenario, const char* settings, bool access = true)
        : platform(std::move(scenario))
    {
        if (access)
            platform.grantAccess();
        if (settings)
            platform.writeSettings(settings);  // none: a fresh installation
        controller = std::make_unique<AppController>(platform.platform);
        controller->setQuitHandler([this](int status) {
            ++quits;
            exitStatus = status;
        });
    }

    void launch()
    {
        controller->applicationDidFinishLaunching(false);
        dispatch().advance(1.0 + NativeVisibility::verificationDelay + 0.1);
    }

    VirtualTimeDispatch& dispatch() { return platform.mac.dispatch; }

    // Plugs a 1920 × 1080 display in beside the built-in one, or takes it away again.
    void plugMonitor(bool plugged)
    {
        auto scenario = session().scenario();
        if (plugged)
            scenario.displays.push_back(virtualmac::ScenarioDisplay{2, false, {1512, 0, 1920, 1080}, true, true});
        else
            scenario.displays.resize(1);
        session().applyScenario(scenario);
    }
    virtualmac::Session& session() { return platform.mac.session(); }

    const BarItem* item(const std::string& bundle) const
    {
        for (const auto& item : controller->scan().items())
            if (item->bundleID == bundle)
                return item.get();
        return nullptr;
    }

    BarItemPtr shared(const std::string& bundle) const
    {
        for (const auto& item : controller->scan().items())
            if (item->bundleID == bundle)
                return item;
        return nullptr;
    }

    TestPlatform platform;
    std::unique_ptr<AppController> controller;
    int quits = 0;
    std::optional<int> exitStatus;  // of the last quit
};

}  // namespace lilanbao::testing
