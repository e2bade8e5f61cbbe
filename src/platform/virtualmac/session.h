#pragma once

#include "platform/accessibility.h"
#include "platform/displays.h"
#include "platform/posix/posix_file_system.h"
#include "platform/preferences.h"
#include "platform/virtualmac/host_global_preferences.h"
#include "platform/virtualmac/scenario.h"
#include "platform/workspace.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lilanbao::virtualmac {

// The state of one modelled macOS session: processes, their status items and accessibility
// elements, the Control Center preference file, displays, trust and security scopes. All public
// methods lock; callbacks to observers are handed to `post`, which runs them on the main thread.
class Session {
public:
    using Poster = std::function<void(std::function<void()>)>;

    Session(std::filesystem::path home, Scenario scenario, Poster post);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path controlCenterContainer() const;
    std::filesystem::path controlCenterPreferenceFile() const;

    // ---- live control (scripts, the session menu, tests) ----
    Scenario scenario() const;
    // Reads the scenario in place, under the session's lock, for what needs a few of its fields:
    // a copy of a scenario with hundreds of applications is most of what such a look costs.
    // `read` must not call back into the session.
    void readScenario(const std::function<void(const Scenario&)>& read) const;
    // Applies an edited scenario: launches, quits and relaunches (pid changed by `relaunch`),
    // trust, displays, sleep state and flags.
    void applyScenario(const Scenario& edited);
    bool launch(const std::string& appId);
    bool quit(const std::string& appId);
    bool relaunch(const std::string& appId);
    void setTrusted(bool trusted);
    void sleep();
    void wake();
    // The application in front (its id; empty for the Finder): its menus cover the left of the
    // menu bar. While one of this program's windows is front, the program's menus do.
    void setFrontApplication(const std::string& appId);
    void setProgramFront(bool front);
    std::string frontApplication() const;
    // Re-reads the Control Center preference file, as the system does on synchronize.
    void reloadSwitches();

    // ---- what a person sees ----
    struct VisibleItem {
        std::string appId;
        std::string owner;  // application name
        std::optional<std::string> bundleIdentifier;
        std::string title;  // label, else title, else identifier
        ScenarioIcon icon;
        Rect frame;  // accessibility space
        bool covered = false;
        // Why a covered item is not on screen: "menus" (the front application's) or "housing"
        // (the camera housing); empty when it is.
        std::string coveredBy;
        bool own = false;  // this program's status item
        bool menuOpen = false;
        // As wide as the scenario says, at the default spacing (the frame may be narrower).
        double width = 0;
    };
    // Items in the menu bar from left to right, including covered ones.
    std::vector<VisibleItem> menuBar() const;
    std::vector<std::string> eventLog() const;
    void logEvent(std::string text);
    int trustPromptsShown() const;
    int preferenceReads() const;

    // ---- a person using the menu bar (the view) ----
    // Presses the item at a point (accessibility space): its menu opens; returns the menu's
    // entries, or absent when no other application's item is there.
    std::optional<std::vector<ScenarioMenuItem>> pressItemAt(Point point);
    // The entries of a menu already open at `point` (opened through accessibility); no click
    // happens. Absent when no menu is open there.
    std::optional<std::vector<ScenarioMenuItem>> openMenuAt(Point point) const;
    // Chooses an entry (indices from the top menu) of the menu opened at `point`, or closes it
    // without a choice when `path` is empty.
    void finishMenuAt(Point point, const std::vector<int>& path);

    // ---- this program ----
    int ownPid() const { return ownPid_; }
    std::optional<std::string> ownBundleIdentifier() const;
    // The program's own status item joins the menu bar (newest, so leftmost).
    void showOwnStatusItem(bool shown);
    std::optional<Rect> ownStatusItemFrame() const;
    std::optional<Display> mainDisplay() const;

    // ---- operating-system services (the port implementations forward here) ----
    struct ProcessInfo {
        std::string appId;
        int pid = 0;
        std::optional<std::string> bundleIdentifier;
        std::string name;
        ScenarioIcon icon;
        ActivationPolicy activationPolicy = ActivationPolicy::accessory;
        std::optional<std::filesystem::path> bundleURL;
        std::optional<std::filesystem::path> executableURL;
        StatusItemSpacing spacing;  // as it read it when it started
    };
    std::vector<ProcessInfo> runningProcesses() const;
    // Asks an application to quit: it quits a moment later on the main queue, unless it refuses
    // (`refusesToQuit`). False when no other application has that process id.
    bool requestQuit(int pid);
    // Opens the application whose bundle is at `bundleURL`: launched when it is not running,
    // left as it is when it is.
    LaunchResult openApplication(const std::filesystem::path& bundleURL);
    std::optional<std::filesystem::path> applicationURL(const std::string& bundleIdentifier) const;
    std::optional<ScenarioIcon> iconForFile(const std::filesystem::path& path) const;
    int operatingSystemMajorVersion() const;
    bool trusted() const;
    bool promptForTrust();
    std::vector<Display> displays(bool activeOnly) const;

    AccessibilityElement systemWideElement();
    AccessibilityElement applicationElement(int pid);
    AXResult<AXValue> attribute(const AccessibilityElement& element, std::string_view name);
    AXResult<AccessibilityElement> elementAtPosition(const AccessibilityElement& systemWide, double x, double y);
    std::optional<int> pidOf(const AccessibilityElement& element);
    AXError performAction(const AccessibilityElement& element, std::string_view action);
    bool postLeftClick(Point point);
    // Registers a callback for accessibility notifications of one process; returns an id for removal.
    std::uint64_t addAccessibilityObserver(int pid, AccessibilityCallback callback);
    AXError observeNotification(std::uint64_t observerId, const AccessibilityElement& element, std::string_view notification);
    void removeAccessibilityObserver(std::uint64_t observerId);

    // Control Center preferences through the private container functions and the suite.
    bool containerFunctionsFound() const;
    bool suiteAnswersSetContainer() const;
    std::optional<std::vector<std::uint8_t>> copyTrackedApplications(std::string_view key, std::string_view domain,
                                                                     std::string_view containerPath);
    bool synchronizeDomain(std::string_view domain, std::string_view containerPath);
    bool writeTrackedApplications(const std::filesystem::path& container, std::string_view domain, std::string_view key,
                                  const std::vector<std::uint8_t>& data);
    // Makes the system's own writes of preference files (the Control Center file and the per-host
    // global domain) fail at a chosen step, as a full, read-only or failing disk would; none by
    // default. The fault is told the path.
    void setPreferenceWriteFault(PosixFileSystem::Fault fault);

    // The per-host global domain, read at the start of the session from its file.
    std::optional<PreferenceValue> hostGlobalValue(std::string_view key) const;
    // Sets, or removes when `value` is absent; applications started from now on see it.
    void setHostGlobalValue(std::string_view key, const std::optional<PreferenceValue>& value);
    bool synchronizeHostGlobals();
    std::filesystem::path hostGlobalPreferenceFile() const;
    // What an application starting now reads for its status items.
    StatusItemSpacing statusItemSpacing() const;

    // Security scopes.
    bool startAccessing(const std::filesystem::path& path);
    void stopAccessing(const std::filesystem::path& path);
    bool hasScope(const std::filesystem::path& path) const;

    // Change observers (called on the main thread).
    std::uint64_t addWorkspaceObserver(std::function<void()> callback);
    std::uint64_t addWakeObserver(std::function<void()> callback);
    std::uint64_t addDisplayObserver(std::function<void()> callback);
    std::uint64_t addAppearanceObserver(std::function<void()> callback);
    // After another application came to the front.
    std::uint64_t addFrontApplicationObserver(std::function<void()> callback);
    // After something a person could see changed (an event was logged or the menu bar was laid
    // out again); a burst of changes is told once. For the strip and the status file.
    std::uint64_t addChangeObserver(std::function<void()> callback);
    // Mouse-down in other applications (clicks on their items, synthetic clicks).
    std::uint64_t addGlobalMouseObserver(std::function<void()> callback);
    // Mouse-down inside this program's windows, reported by the view (screen space, bottom-left).
    std::uint64_t addLocalMouseObserver(std::function<void(Point)> callback);
    void reportLocalMouseDown(Point location);
    // Scrolls a person makes (the view reports them over the menu bar), accessibility space, in
    // lines, positive upwards; called on the main thread.
    std::uint64_t addScrollObserver(std::function<void(Point, double)> callback);
    void reportScroll(Point location, double lines);
    // Pointer movements a person makes (the view reports them over the menu bar and this
    // program's windows), screen space (bottom-left origin); called on the main thread.
    std::uint64_t addPointerObserver(std::function<void(Point)> callback);
    void reportPointerMoved(Point location);
    void removeObserver(std::uint64_t id);
    // Every registration held now (change, workspace, display, mouse and accessibility
    // observers, and their liveness tokens); for tests that a long run leaks none.
    std::size_t registrationCount() const;

    // Whether the item's application is switched off in Control Center.
    bool switchedOff(const std::string& appId) const;

    // The state behind the session; defined in session_state.h for the session's own sources.
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::filesystem::path home_;
    int ownPid_ = 0;
};

}  // namespace lilanbao::virtualmac
