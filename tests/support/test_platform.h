/*
 * Wires the virtual Mac, a real file system rooted in its temporary home, and the scripted dialogs
 * into one Platform. The program under test receives platform, while the test steers the same
 * objects through the other members. Files that a test prepares go through files directly, whereas
 * the program's own access passes through faulty, so injected faults do not hit the preparation.
 */
#pragma once

#include "platform/platform.h"
#include "platform/posix/posix_bundles.h"
#include "platform/posix/posix_file_system.h"
#include "support/scripted_dialogs.h"

#include "platform/virtualmac/virtual_status_bar.h"
#include "support/fault_injecting_file_system.h"
#include "support/test_mac.h"
#include <gtest/gtest.h>

namespace lilanbao::testing {

// Every port of the program over one small virtual Mac on virtual time, with the data folder
// on a fault-injecting file system and scripted dialogs.
struct TestPlatform {
    explicit TestPlatform(virtualmac::Scenario scenario)
        : mac(std::move(scenario))
        , files(mac.home.path())
        , faulty(files)
        , statusBar(mac.session())
        , platform{mac.mac.accessibility(),
                   mac.mac.workspace(),
                   bundles,
                   faulty,
                   mac.mac.systemInfo(),
                   mac.mac.preferences(),
                   mac.mac.bookmarks(),
                   mac.mac.displays(),
                   mac.mac.inputEvents(),
                   statusBar,
                   hotKeys,
                   mac.dispatch,
                   dialogs,
                   eventMonitors,
                   mac.mac.loginItems()}
    {
    }

    // Grants access to the Control Center preference file, as a user did once before.
    void grantAccess()
    {
        // Dereferenced below without a check, so the scenario must allow a bookmark for this file.
        const auto bookmark = mac.mac.bookmarks().create(mac.session().controlCenterPreferenceFile());
        const auto folder = *files.applicationSupportFolder() / "理栏宝";
        EXPECT_TRUE(files.createFolders(folder));
        EXPECT_TRUE(files.writeAtomically(folder / "menu-bar-access.bookmark", std::string(bookmark->begin(), bookmark->end())));
    }

    // Replaces settings.json as a whole. A failed step is reported as a test failure but does not
    // stop the test.
    void writeSettings(const std::string& json)
    {
        const auto folder = *files.applicationSupportFolder() / "理栏宝";
        EXPECT_TRUE(files.createFolders(folder));
        EXPECT_TRUE(files.writeAtomically(folder / "settings.json", json));
    }

    // Members are constructed in this order, not in that of the initializer list. mac comes first
    // because files, statusBar and eventMonitors are built from it, and platform stays last
    // because it is built from the rest.
    TestMac mac;
    PosixFileSystem files;
    FaultInjectingFileSystem faulty;
    PosixBundles bundles;
    ScriptedDialogs dialogs;
    virtualmac::VirtualStatusBar statusBar;
    virtualmac::VirtualHotKeys hotKeys;
    virtualmac::VirtualEventMonitors eventMonitors{mac.session()};
    Platform platform;
};

}  // namespace lilanbao::testing
