#pragma once

#include "controller/app_controller.h"
#include "support/test_platform.h"

#include <memory>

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
        controller->setQuitHandler([this] { ++quits; });
    }

    void launch()
    {
        controller->applicationDidFinishLaunching(false);
        dispatch().advance(1.0 + NativeVisibility::verificationDelay + 0.1);
    }

    VirtualTimeDispatch& dispatch() { return platform.mac.dispatch; }
    virtualmac::Session& session() { return platform.mac.session(); }

    const BarItem* item(const std::string& bundle) const
    {
        for (const auto& item : controller->items())
            if (item->bundleID == bundle)
                return item.get();
        return nullptr;
    }

    BarItemPtr shared(const std::string& bundle) const
    {
        for (const auto& item : controller->items())
            if (item->bundleID == bundle)
                return item;
        return nullptr;
    }

    TestPlatform platform;
    std::unique_ptr<AppController> controller;
    int quits = 0;
};

}  // namespace lilanbao::testing
