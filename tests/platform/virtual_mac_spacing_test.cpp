// The virtual Mac's status item spacing: two per-host global preferences that each application
// reads when it starts, and the workspace's polite quit and open that make one read them again.
#include "platform/virtualmac/virtual_mac.h"

#include "plist/plist_codec.h"
#include "support/temporary_folder.h"
#include "support/test_mac.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;
using testing::TestMac;
using virtualmac::StatusItemSpacing;

constexpr std::string_view spacingKey = StatusItemSpacing::spacingKey;
constexpr std::string_view paddingKey = StatusItemSpacing::paddingKey;

// Three applications of 24, 40 and 64 points: the newest is leftmost.
virtualmac::Scenario threeApplications()
{
    auto scenario = scenarioWith({application("a", "com.a", {statusItem("a", std::nullopt, 24)}),
                                  application("b", "com.b", {statusItem("b", std::nullopt, 40)}),
                                  application("c", "com.c", {statusItem("c", std::nullopt, 64)})});
    return scenario;
}

// Each item's left edge and width.
using Frames = std::map<std::string, std::pair<double, double>>;

Frames frames(virtualmac::Session& session)
{
    Frames found;
    for (const auto& item : session.menuBar()) {
        EXPECT_EQ(item.frame.height, 24);
        found[item.appId] = {item.frame.x, item.frame.width};
    }
    return found;
}

// The layout of a session without the keys: from 8 points left of the right edge, every item as
// wide as the scenario says and against the one on its right.
Frames edgeToEdge()
{
    return {{"a", {1480, 24}}, {"b", {1440, 40}}, {"c", {1376, 64}}};
}

void setBoth(Preferences& preferences, const PreferenceValue& spacing, const PreferenceValue& padding)
{
    preferences.setCurrentHostGlobalValue(spacingKey, spacing);
    preferences.setCurrentHostGlobalValue(paddingKey, padding);
    ASSERT_TRUE(preferences.synchronizeCurrentHostGlobals());
}

// The defaults are the layout the virtual Mac had before it read these keys; a value it cannot
// use leaves the default standing.
TEST(virtual_mac_spacing, the_defaults_and_unusable_values_keep_items_edge_to_edge)
{
    const struct {
        const char* what;
        std::optional<PreferenceValue> spacing, padding;
    } cases[] = {
        {"no keys", std::nullopt, std::nullopt},
        {"the defaults written out", PreferenceValue(std::int64_t{16}), PreferenceValue(16.0)},
        {"as text, as `defaults write` without a type leaves them", PreferenceValue(std::string("16")), PreferenceValue(std::string("16"))},
        {"negative", PreferenceValue(std::int64_t{-4}), PreferenceValue(std::int64_t{-4})},
        {"beyond the range", PreferenceValue(std::int64_t{33}), PreferenceValue(1e9)},
        {"not numbers", PreferenceValue(std::string("narrow")), PreferenceValue(true)},
    };
    for (const auto& c : cases) {
        testing::TemporaryFolder home;
        VirtualTimeDispatch dispatch;
        {
            virtualmac::VirtualMac before(home.path(), threeApplications(), dispatch);
            if (c.spacing)
                setBoth(before.preferences(), *c.spacing, *c.padding);
        }
        // Every application of the next session reads them as it starts.
        virtualmac::VirtualMac mac(home.path(), threeApplications(), dispatch);
        EXPECT_EQ(frames(mac.session()), edgeToEdge()) << c.what;
        EXPECT_EQ(mac.session().statusItemSpacing(), StatusItemSpacing{}) << c.what;
    }
}

// A change is seen by applications that start after it: a relaunched one lays out its item
// narrower at once, the rest only at the next log in. The status file tells both.
TEST(virtual_mac_spacing, each_application_keeps_what_it_read_when_it_started)
{
    testing::TemporaryFolder home;
    VirtualTimeDispatch dispatch;
    {
        virtualmac::VirtualMac mac(home.path(), threeApplications(), dispatch);
        setBoth(mac.preferences(), std::int64_t{8}, std::int64_t{8});
        EXPECT_EQ(frames(mac.session()), edgeToEdge()) << "nothing running reads it again by itself";

        ASSERT_TRUE(mac.session().relaunch("b"));
        // b's item is 8 points narrower; c, left of it, moves right by as much.
        EXPECT_EQ(frames(mac.session()), (Frames{{"a", {1480, 24}}, {"b", {1448, 32}}, {"c", {1384, 64}}}));

        const auto status = nlohmann::json::parse(mac.statusJson());
        EXPECT_EQ(status["hostGlobalPreferences"], (nlohmann::json{{"NSStatusItemSpacing", 8}, {"NSStatusItemSelectionPadding", 8}}));
        std::map<std::string, double> read;
        for (const auto& process : status["running"])
            read[process["id"].get<std::string>()] = process["statusItemSpacing"].get<double>();
        EXPECT_EQ(read, (std::map<std::string, double>{{"__self__", 16}, {"a", 16}, {"b", 8}, {"c", 16}}));
    }
    virtualmac::VirtualMac next(home.path(), threeApplications(), dispatch);
    EXPECT_EQ(frames(next.session()), (Frames{{"a", {1488, 16}}, {"b", {1456, 32}}, {"c", {1400, 56}}}));

    // Both keys removed: the first layout comes back at the log in after.
    next.preferences().removeCurrentHostGlobalValue(spacingKey);
    next.preferences().removeCurrentHostGlobalValue(paddingKey);
    ASSERT_TRUE(next.preferences().synchronizeCurrentHostGlobals());
    EXPECT_FALSE(next.preferences().currentHostGlobalValue(spacingKey));
    virtualmac::VirtualMac after(home.path(), threeApplications(), dispatch);
    EXPECT_EQ(frames(after.session()), edgeToEdge());
}

// With less padding than spacing an item's frame is narrower than the room it takes, centred in
// it: a point between two frames hits neither, a point at an item's centre hits it.
TEST(virtual_mac_spacing, a_frame_narrower_than_its_room_stands_in_its_middle)
{
    testing::TemporaryFolder home;
    VirtualTimeDispatch dispatch;
    {
        virtualmac::VirtualMac mac(home.path(), threeApplications(), dispatch);
        setBoth(mac.preferences(), std::int64_t{12}, std::int64_t{4});
    }
    virtualmac::VirtualMac mac(home.path(), threeApplications(), dispatch);
    // Rooms: a 20, b 36, c 60; frames 8 narrower, 4 points in from each side.
    EXPECT_EQ(frames(mac.session()), (Frames{{"a", {1488, 12}}, {"b", {1452, 28}}, {"c", {1392, 52}}}));
    auto& ax = mac.accessibility();
    const auto at = [&](double x) { return ax.copyElementAtPosition(ax.systemWideElement(), static_cast<float>(x), 12); };
    EXPECT_FALSE(at(1484).ok()) << "between a and b";
    const auto hit = at(1466);
    ASSERT_TRUE(hit.ok());
    EXPECT_EQ(mac.session().pidOf(*hit.value), [&] {
        for (const auto& process : mac.session().runningProcesses())
            if (process.appId == "b")
                return std::optional(process.pid);
        return std::optional<int>();
    }());
}

// The domain keeps keys it does not know, writes its file only on synchronize, keeps a change
// that could not be written for the next synchronize, and keeps an unreadable file aside.
TEST(virtual_mac_spacing, the_per_host_domain_is_a_file_of_its_own)
{
    testing::TemporaryFolder home;
    VirtualTimeDispatch dispatch;
    std::filesystem::path file;
    {
        virtualmac::VirtualMac mac(home.path(), threeApplications(), dispatch);
        file = mac.session().hostGlobalPreferenceFile();
        EXPECT_EQ(file.parent_path(), home.path() / "Library" / "Preferences" / "ByHost");
        auto& preferences = mac.preferences();
        preferences.setCurrentHostGlobalValue("AppleOtherKey", std::string("kept"));
        preferences.setCurrentHostGlobalValue(spacingKey, std::int64_t{6});
        EXPECT_EQ(preferences.currentHostGlobalValue(spacingKey), PreferenceValue(std::int64_t{6})) << "seen before it is written";
        EXPECT_FALSE(std::filesystem::exists(file));

        mac.session().setPreferenceWriteFault([&](PosixFileSystem::Step step, const std::filesystem::path& path) {
            return step == PosixFileSystem::Step::rename && path == file ? ENOSPC : 0;
        });
        EXPECT_FALSE(preferences.synchronizeCurrentHostGlobals());
        EXPECT_FALSE(std::filesystem::exists(file));
        mac.session().setPreferenceWriteFault(nullptr);
        EXPECT_TRUE(preferences.synchronizeCurrentHostGlobals()) << "the change waited";
    }
    {
        virtualmac::VirtualMac mac(home.path(), threeApplications(), dispatch);
        EXPECT_EQ(mac.preferences().currentHostGlobalValue("AppleOtherKey"), PreferenceValue(std::string("kept")));
        EXPECT_EQ(mac.session().statusItemSpacing(), (StatusItemSpacing{6, 16}));
    }
    testing::writeFile(file, "not a property list");
    virtualmac::VirtualMac mac(home.path(), threeApplications(), dispatch);
    EXPECT_FALSE(mac.preferences().currentHostGlobalValue(spacingKey));
    EXPECT_EQ(testing::readFile(file.string() + ".rejected"), "not a property list");
    EXPECT_EQ(frames(mac.session()), edgeToEdge());
}

// Quitting is asked for and happens a moment later on the main queue; opening the bundle again
// brings the item back where it stood. The failures are values.
TEST(virtual_mac_spacing, applications_quit_when_asked_and_open_again_from_their_bundle)
{
    auto scenario = threeApplications();
    scenario.application("b")->refusesToQuit = true;
    scenario.application("c")->failsToOpen = true;
    TestMac mac(scenario);
    auto& workspace = mac.mac.workspace();
    int changes = 0;
    const auto token = workspace.observeRunningApplications([&] { ++changes; });
    const auto running = [&](const std::string& bundle) -> std::optional<RunningApplication> {
        for (const RunningApplication& app : workspace.runningApplications())
            if (app.bundleIdentifier == bundle)
                return app;
        return std::nullopt;
    };
    const RunningApplication a = *running("com.a");
    const auto before = frames(mac.session()).at("a");

    ASSERT_TRUE(workspace.requestQuit(a.pid));
    EXPECT_TRUE(running("com.a")) << "it quits once it is done, not inside the request";
    mac.dispatch.runMain();
    EXPECT_FALSE(running("com.a"));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(mac.session().scenario().application("a")->running);

    const LaunchResult opened = workspace.openApplication(*a.bundleURL);
    EXPECT_TRUE(opened.opened) << opened.error;
    ASSERT_TRUE(running("com.a"));
    EXPECT_NE(running("com.a")->pid, a.pid);
    EXPECT_EQ(frames(mac.session()).at("a"), before) << "the system remembers where it stood";
    EXPECT_TRUE(workspace.openApplication(*a.bundleURL).opened) << "opening a running application leaves it";

    const RunningApplication b = *running("com.b");
    EXPECT_TRUE(workspace.requestQuit(b.pid)) << "the request reached it";
    mac.dispatch.runUntilIdle();
    EXPECT_EQ(running("com.b")->pid, b.pid) << "and it kept running";

    const RunningApplication c = *running("com.c");
    ASSERT_TRUE(workspace.requestQuit(c.pid));
    mac.dispatch.runMain();
    const LaunchResult failed = workspace.openApplication(*c.bundleURL);
    EXPECT_FALSE(failed.opened);
    EXPECT_EQ(failed.error, "无法打开应用程序“c”。");
    EXPECT_FALSE(workspace.openApplication(mac.home.path() / "Applications" / "Nowhere.app").opened);

    EXPECT_FALSE(workspace.requestQuit(mac.session().ownPid())) << "the program is never asked through the workspace";
    EXPECT_FALSE(workspace.requestQuit(99999));

    const auto reread = virtualmac::readScenario(virtualmac::writeScenario(scenario));
    ASSERT_TRUE(reread);
    EXPECT_TRUE(reread->application("b")->refusesToQuit);
    EXPECT_TRUE(reread->application("c")->failsToOpen);
    EXPECT_FALSE(reread->application("a")->refusesToQuit);
}

}  // namespace
}  // namespace lilanbao
