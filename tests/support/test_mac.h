/*
 * Assembles a virtual Mac from a scenario and offers short builders for that scenario. A test
 * nests them: statusItem inside application inside scenarioWith, whose result goes to TestMac.
 * Time stands under the control of the shared dispatch, which the test reaches through the same
 * object.
 */
#pragma once

#include "menubar/scanner.h"
#include "platform/virtualmac/virtual_mac.h"
#include "platform/virtualtime/virtual_time_dispatch.h"
#include "support/temporary_folder.h"

namespace lilanbao::testing {

// A small virtual Mac in a temporary home, on virtual time.
struct TestMac {
    explicit TestMac(virtualmac::Scenario scenario)
        : mac(home.path(), std::move(scenario), dispatch)
    {
    }

    Scanner::Services services() { return {mac.accessibility(), mac.workspace(), mac.systemInfo()}; }
    virtualmac::Session& session() { return mac.session(); }

    // The order matters: mac is constructed from home and dispatch, so both must be declared
    // before it, and they are destroyed after it.
    TemporaryFolder home;
    VirtualTimeDispatch dispatch;
    virtualmac::VirtualMac mac;
};

inline virtualmac::ScenarioStatusItem statusItem(std::optional<std::string> identifier, std::optional<std::string> label = std::nullopt,
                                                 double width = 24)
{
    virtualmac::ScenarioStatusItem item;
    item.identifier = std::move(identifier);
    item.label = std::move(label);
    item.width = width;
    // Each item gets the same menu of two entries.
    virtualmac::ScenarioMenuItem open;
    open.title = "打开";
    virtualmac::ScenarioMenuItem quit;
    quit.title = "退出";
    item.menu = {open, quit};
    return item;
}

inline virtualmac::ScenarioApplication application(std::string id, std::optional<std::string> bundle,
                                                   std::vector<virtualmac::ScenarioStatusItem> items = {})
{
    virtualmac::ScenarioApplication app;
    app.id = id;
    app.bundleIdentifier = std::move(bundle);
    app.name = id;
    app.executableName = id;
    // An application without a bundle identifier gets no bundle path either. With id "a" and a
    // bundle, the path is "Applications/a.app".
    if (app.bundleIdentifier)
        app.bundlePath = "Applications/" + id + ".app";
    app.items = std::move(items);
    return app;
}

// A scenario with the given applications, a 1512-point main display, nothing covered.
inline virtualmac::Scenario scenarioWith(std::vector<virtualmac::ScenarioApplication> applications)
{
    virtualmac::Scenario scenario;
    scenario.menuBarLeftLimit = 0;
    scenario.applications = std::move(applications);
    return scenario;
}

}  // namespace lilanbao::testing
