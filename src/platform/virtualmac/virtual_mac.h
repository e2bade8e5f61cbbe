#pragma once

#include "platform/dispatch.h"
#include "platform/liveness.h"
#include "platform/virtualmac/session.h"
#include "platform/virtualmac/virtual_login_items.h"
#include "platform/virtualmac/virtual_ports.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lilanbao::virtualmac {

class FileWatcher;

// One virtual Mac: a session and the ports over it, with its files in its home folder:
// the scenario (live-edited by people and scripts) and the status file (what the menu bar shows,
// running applications, the event log).
class VirtualMac {
public:
    // Loads "virtual-mac-scenario.json" from `home`, writing the default scenario first when
    // there is none or it cannot be read (the unreadable file is kept aside).
    VirtualMac(std::filesystem::path home, Dispatch& dispatch);
    // An in-process session with a given scenario; no files are watched until startWatching().
    VirtualMac(std::filesystem::path home, Scenario scenario, Dispatch& dispatch);
    ~VirtualMac();

    Session& session() { return *session_; }
    VirtualAccessibility& accessibility() { return accessibility_; }
    VirtualWorkspace& workspace() { return workspace_; }
    VirtualSystemInfo& systemInfo() { return systemInfo_; }
    VirtualPreferences& preferences() { return preferences_; }
    VirtualBookmarks& bookmarks() { return bookmarks_; }
    VirtualDisplays& displays() { return displays_; }
    VirtualInputEvents& inputEvents() { return inputEvents_; }
    VirtualLoginItems& loginItems() { return loginItems_; }

    std::filesystem::path scenarioFile() const;
    std::filesystem::path statusFile() const;

    // Applies the scenario file whenever it is saved and rewrites the status file shortly after
    // anything in it changed; nothing runs in between. Where the system cannot watch files, the
    // scenario file is looked at every `fallbackInterval` seconds instead.
    void startWatching(double fallbackInterval = 0.5);
    // Applies scenario file edits made since the last look; true when something changed.
    bool pollScenarioFile();
    // Writes the status file when its content changed.
    void writeStatus();
    // Saves the session's current scenario (after launches and quits from the session menu).
    void saveScenario();

    std::string statusJson() const;

    // The program's own bundle as its process reports it: shown in the status file.
    struct OwnBundle {
        std::string path;
        std::string shortVersion;
        std::string version;
    };
    void reportOwnBundle(OwnBundle bundle);

    // Logging out: the system asks the program to quit through `logOutHandler` (its quit path).
    // Should the program still run `logOutTimeout` seconds later, it has cancelled the log out,
    // as on a Mac. A program that ends while logging out leaves `loggedOutFile()` behind, listing
    // the bundles to open at the next log in, one path a line: what the run script reads to log
    // in again. The next virtual Mac over this home takes the file as that log in.
    static constexpr double logOutTimeout = 10;
    std::function<void()> logOutHandler;
    void logOut();
    bool loggingOut() const { return loggingOut_; }
    std::filesystem::path loggedOutFile() const;

    // The program's windows on screen, as the window server knows them: shown in the status
    // file, so scripts can tell a sheet or a dialog is open.
    struct ShownWindow {
        std::string title;
        bool sheet = false;  // modal to the window it is attached to
        friend bool operator==(const ShownWindow&, const ShownWindow&) = default;
    };
    void reportWindows(std::vector<ShownWindow> windows);

private:
    std::filesystem::path home_;
    Dispatch& dispatch_;
    std::unique_ptr<Session> session_;
    VirtualAccessibility accessibility_;
    VirtualWorkspace workspace_;
    VirtualSystemInfo systemInfo_;
    VirtualPreferences preferences_;
    VirtualBookmarks bookmarks_;
    VirtualDisplays displays_;
    VirtualInputEvents inputEvents_;
    VirtualLoginItems loginItems_;
    void scheduleStatusWrite();
    void logIn();
    bool loggingOut_ = false;
    std::shared_ptr<DelayedWork> logOutDeadline_;

    std::unique_ptr<Timer> watchTimer_;
    std::unique_ptr<FileWatcher> scenarioWatcher_;
    std::shared_ptr<DelayedWork> statusWrite_;
    bool watching_ = false;
    std::uint64_t changeObserver_ = 0;
    Liveness life_;
    std::string lastScenarioText_;
    std::string lastStatus_;
    // The entries of the status file's long arrays (the menu bar, the running applications, the
    // events) as last written, by what each was made from.
    mutable std::unordered_map<std::string, std::string> barEntries_;
    mutable std::unordered_map<std::string, std::string> runningEntries_;
    mutable std::unordered_map<std::string, std::string> eventEntries_;
    std::optional<OwnBundle> ownBundle_;
    std::vector<ShownWindow> windows_;
};

}  // namespace lilanbao::virtualmac
