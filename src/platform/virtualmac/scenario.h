#pragma once

#include "platform/geometry.h"
#include "platform/workspace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao::virtualmac {

// One entry of a status item's menu. A separator has an empty title and `separator` set.
struct ScenarioMenuItem {
    std::string title;
    bool enabled = true;
    bool separator = false;
    std::string markCharacter;  // e.g. "✓"; empty when unmarked
    std::vector<ScenarioMenuItem> submenu;
};

struct ScenarioStatusItem {
    std::optional<std::string> identifier;  // "AXIdentifier"
    std::optional<std::string> label;       // "AXLabel"
    std::optional<std::string> title;       // "AXTitle"
    std::string role = "AXMenuBarItem";
    std::string subrole = "AXMenuExtra";
    double width = 24;
    // Non-item groups between the application's extras menu bar and this item.
    int groupDepth = 0;
    std::vector<ScenarioMenuItem> menu;
    // Whether the menu can be read through accessibility while it is closed.
    bool menuReadableWhenClosed = true;
};

// An icon of the virtual Mac: a glyph on a coloured tile.
struct ScenarioIcon {
    std::string glyph = "●";
    std::string color = "#6E6E73";
    friend bool operator==(const ScenarioIcon&, const ScenarioIcon&) = default;
};

struct ScenarioApplication {
    std::string id;  // the scenario's own handle, unique; used by live controls
    std::optional<std::string> bundleIdentifier;
    std::string name;
    ScenarioIcon icon;
    ActivationPolicy activationPolicy = ActivationPolicy::accessory;
    // Relative to the virtual home, e.g. "Applications/Foo.app"; absent for bare executables.
    std::optional<std::string> bundlePath;
    std::string executableName;
    bool backgroundOnly = false;
    bool running = true;
    // Whether the system has put this application into its tracked-application list.
    bool registered = true;
    // Identity written as the "location" form instead of the plain bundle form.
    bool locationIdentity = false;
    bool hostedByAgent = false;
    bool refusesPress = false;
    bool refusesShowMenu = false;
    bool picksFail = false;
    // Keeps its items in the menu bar even when its switch is off (a misbehaving application).
    bool ignoresMenuBarSwitch = false;
    // Role and width of the non-item groups around items with a groupDepth; absent width: the
    // group spans its items.
    std::string groupRole = "AXGroup";
    std::optional<double> groupWidth;
    // How far its menus reach from the left edge of the menu bar while it is the front
    // application; absent: as far as the Finder's (`menuBarLeftLimit`).
    std::optional<double> menuWidth;
    // Raising this while the application runs relaunches it under a new process id.
    int relaunchCount = 0;
    // Failure injection for quitting and opening through the workspace: asked to quit, it keeps
    // running (as one that asks about unsaved work and is answered 取消); opening its bundle fails.
    bool refusesToQuit = false;
    bool failsToOpen = false;
    std::vector<ScenarioStatusItem> items;
};

struct ScenarioDisplay {
    std::uint32_t id = 1;
    bool builtIn = true;
    Rect bounds{0, 0, 1512, 982};  // global space, top-left origin
    bool online = true;
    bool active = true;
    // Width of the camera housing centred in the top edge, in points; 0 for none.
    double notch = 0;
};

// One built-in display: the main display a scenario starts with.
std::vector<ScenarioDisplay> defaultDisplays();

struct Scenario {
    int operatingSystemMajorVersion = 27;
    bool trusted = true;
    bool containerFunctionsFound = true;
    bool suiteAnswersSetContainer = true;
    bool asleep = false;
    // The system's dark appearance ("darkAppearance" in the file); light when false.
    bool darkAppearance = false;
    // Failure injection for the preference suite: writes report success but do not reach the file.
    bool preferenceWritesIgnored = false;
    // A login item registered now waits for the person's approval in the system's settings.
    bool loginItemsRequireApproval = false;
    // Failure injection for login items: registering and unregistering fail with this text.
    std::string loginItemsError;
    // How far the Finder's menus reach from the left edge of the menu bar: status items further
    // left are behind them and not on screen while no other application is front.
    double menuBarLeftLimit = 560;
    // The front application's id; empty for the Finder. An application that is not running
    // leaves the Finder in front.
    std::string frontApplication;
    std::vector<ScenarioDisplay> displays = defaultDisplays();
    std::vector<ScenarioApplication> applications;

    const ScenarioApplication* application(std::string_view id) const;
    ScenarioApplication* application(std::string_view id);
};

// JSON form of a scenario; absent when the text is not a scenario.
// Refuses, with a reason in `error`, what is not JSON, has the wrong shape or types, or is out
// of bounds: a bundle path leaving the home folder, an executable name with a slash, duplicate
// ids, sizes that are not finite or absurd, files over `maximumScenarioBytes`.
inline constexpr std::size_t maximumScenarioBytes = 16 * 1024 * 1024;
std::optional<Scenario> readScenario(std::string_view json, std::string* error = nullptr);
std::string writeScenario(const Scenario& scenario);

// A dozen made-up third-party applications and the system's own items.
Scenario defaultScenario();

inline constexpr std::string_view menuBarAgentBundleID = "com.apple.MenuBarAgent";
inline constexpr std::string_view controlCenterBundleID = "com.apple.controlcenter";

}  // namespace lilanbao::virtualmac
