#pragma once

#include "platform/icon.h"
#include "platform/observation.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao {

enum class ActivationPolicy { regular, accessory, prohibited };

struct RunningApplication {
    std::optional<std::string> bundleIdentifier;
    int pid = 0;
    std::optional<std::string> localizedName;
    std::optional<Icon> icon;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    std::optional<std::filesystem::path> bundleURL;
    std::optional<std::filesystem::path> executableURL;
};

// What opening an application came to: `error` is the system's reason when it did not open.
struct LaunchResult {
    bool opened = false;
    std::string error;
};

// Running applications and installed ones. Safe to call from any thread.
class Workspace {
public:
    virtual ~Workspace() = default;

    // In the system's order (launch order).
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    virtual std::optional<std::filesystem::path> urlForApplication(std::string_view bundleIdentifier) const = 0;
    virtual std::optional<Icon> iconForFile(const std::filesystem::path& path) const = 0;
    virtual bool openURL(std::string_view url) = 0;

    // Makes this program an application without Dock icon.
    virtual void setOwnActivationPolicy(ActivationPolicy policy) = 0;
    // Brings this program to the front, ignoring other applications.
    virtual void activateSelf() = 0;
    // Brings another running application to the front.
    virtual bool activate(int pid) = 0;

    // Asks a running application to quit, as its own 退出 would: it may save, ask the person, or
    // refuse, and it quits later, when it is done; a quit shows as a change of the running
    // applications. False when the request could not be delivered (no such process).
    virtual bool requestQuit(int pid) = 0;
    // Opens the application bundle at `bundleURL`, launching it when it is not running.
    virtual LaunchResult openApplication(const std::filesystem::path& bundleURL) = 0;

    // Called on the main thread whenever an application is launched or quits.
    virtual ObservationToken observeRunningApplications(std::function<void()> onChange) = 0;
    // Called on the main thread when the system wakes from sleep.
    virtual ObservationToken observeWake(std::function<void()> onWake) = 0;
    // Called on the main thread when another application comes to the front: its menus now
    // cover a different part of the menu bar.
    virtual ObservationToken observeFrontApplication(std::function<void()> onChange) = 0;
};

}  // namespace lilanbao
