#pragma once

#include "platform/liveness.h"
#include "platform/preferences.h"
#include "platform/workspace.h"
#include "plist/plist_value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace lilanbao {

class Accessibility;
class Bookmarks;
class Dialogs;
class Dispatch;
class FileSystem;
class Preferences;
class SystemInfo;
class Workspace;

// Why the last apply, access request or check fell short; `none` when it did not.
enum class VisibilityProblem {
    none,
    unavailable,    // the system has no such switches
    noAccess,       // no grant of access to the preference file
    unreadable,     // the switches' value cannot be read or understood
    journal,        // the recovery journal could not be read or written
    damagedValue,   // the switches' value was refused for another reason
    notSaved,       // the system did not keep what was written
    unregistered,   // some applications have no switch yet
    grantNotSaved,  // a grant was chosen but could not be saved
    stillShown,     // written, but some icons are still on screen
};

// What one apply came to; `NativeVisibility` records it in one place.
struct ApplyOutcome {
    // What the caller may rely on: the request stands (or, for an empty one, nothing is left to
    // restore, so quitting may go on).
    bool succeeded = false;
    VisibilityProblem problem = VisibilityProblem::none;
    // The data folder could not be read or written (a full disk, a read-only folder), rather
    // than access being wanting.
    bool dataFolderFailed = false;
    // The applications whose switch stands off now, when the value was read and planned.
    std::optional<std::set<std::string>> hidden;
};

// Hides menu bar icons by switching off the system's per-application switches in the Control
// Center preferences, and switches every one it turned off back on when released. Owns the
// user's one-time grant of access to the preference file, a recovery journal that survives
// crashes, and a delayed check that the icons really went away. Main thread only; only the
// delayed check scans on a background queue.
class NativeVisibility {
public:
    struct Services {
        FileSystem& fileSystem;
        Preferences& preferences;
        Bookmarks& bookmarks;
        Dialogs& dialogs;
        Workspace& workspace;
        SystemInfo& systemInfo;
        Accessibility& accessibility;
        Dispatch& dispatch;
    };

    static constexpr std::string_view preferenceDomain = "group.com.apple.controlcenter";
    static constexpr std::string_view preferenceKey = "trackedApplications";
    static constexpr std::string_view bookmarkFileName = "menu-bar-access.bookmark";
    static constexpr std::string_view journalFileName = "visibility-recovery.json";
    static constexpr std::string_view menuBarAgent = "com.apple.MenuBarAgent";
    static constexpr double verificationDelay = 0.9;      // seconds
    static constexpr double confirmationLifetime = 60.0;  // seconds of system uptime
    static constexpr int minimumMajorVersion = 27;

    explicit NativeVisibility(Services services);
    ~NativeVisibility();
    NativeVisibility(const NativeVisibility&) = delete;
    NativeVisibility& operator=(const NativeVisibility&) = delete;

    // The container folder, its path with a trailing "/", and the preference file.
    std::filesystem::path containerFolder() const;
    std::string containerPath() const;
    std::filesystem::path preferenceFile() const;
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path journalFile() const { return folder_ / journalFileName; }
    std::filesystem::path bookmarkFile() const { return folder_ / bookmarkFileName; }

    // System new enough, both private preference functions found, and the suite takes a container.
    bool isAvailable() const;
    // May this bundle ever be switched off? Never the system's, this program's, or a process
    // without bundle identifier.
    bool canManage(std::string_view bundleID) const;

    bool hasAccess();
    bool requestAccess();
    // The last request's grant was chosen but could not be saved.
    bool grantNotSaved() const;

    // Hides exactly `bundles` (those that are manageable and running); `completion` is called
    // once on the main thread with true when every such application's icon is gone.
    void setHiddenBundles(const std::set<std::string>& bundles, std::function<void(bool)> completion);
    // The same with the running applications as the caller last looked at them: a change the
    // program handles is looked at once, not once by each step of the write.
    void setHiddenBundles(const std::set<std::string>& bundles, const std::vector<RunningApplication>& running,
                          std::function<void(bool)> completion);
    // Switch every owned switch back on; true on success.
    [[nodiscard]] bool restoreAtLaunch();
    [[nodiscard]] bool release();
    void invalidateValidation();

    const std::set<std::string>& hiddenBundles() const { return hiddenBundles_; }
    const std::set<std::string>& unconcealedBundles() const { return unconcealedBundles_; }
    VisibilityProblem problemKind() const { return problem_; }
    // The problem as the status line says it; absent when there is none.
    std::optional<std::string> problem() const;
    // Whether the last apply failed because the data folder could not be read or written (a
    // full disk, a read-only folder), rather than for want of access.
    bool dataFolderFailed() const { return dataFolderFailed_; }
    // Where an unreadable journal was kept aside, once; absent afterwards and when none was.
    std::optional<std::filesystem::path> takeSetAsideJournal() { return std::exchange(setAsideJournal_, std::nullopt); }

    // State visible for diagnostics and tests.
    std::int64_t generation() const { return generation_; }
    const std::optional<std::filesystem::path>& accessURL() const { return accessURL_; }
    const std::optional<std::set<std::string>>& publishedTargets() const { return publishedTargets_; }
    const std::optional<std::set<std::string>>& confirmedTargets() const { return confirmedTargets_; }

    // Points at which a write sequence can be interrupted; a test hook may stop there (by
    // throwing) to stand for the process being killed.
    enum class Step { journalBeforeWritten, published, confirmed, journalAfterWritten };
    void setStepHook(std::function<void(Step)> hook) { stepHook_ = std::move(hook); }

private:
    bool openAccess();
    // Applies and records the outcome.
    bool apply(const std::set<std::string>& requested, const std::vector<RunningApplication>& running);
    // Writes the switches for `requested` and says what came of it, changing no recorded state.
    ApplyOutcome attempt(const std::set<std::string>& requested, const std::vector<RunningApplication>& running);
    // The outcome of an apply that cannot touch the switches: only an empty request with
    // nothing to restore succeeds.
    ApplyOutcome unswitchable(const std::set<std::string>& requested, VisibilityProblem problem);
    // The owned set; `exists` tells whether a journal file is there. An unreadable journal is
    // moved aside and the identifiers still legible in it become the new journal. Absent when
    // the data folder cannot be read or written.
    std::optional<std::set<std::string>> readJournal(bool& exists);
    std::optional<std::set<std::string>> setJournalAside(const std::optional<std::string>& text, bool& exists);
    bool writeJournal(const std::set<std::string>& bundles);
    std::optional<PreferenceData> copyStoredValue();
    bool publish(const PreferenceData& data);
    std::map<std::string, std::string> liveExecutables(const std::vector<RunningApplication>& running);
    static std::map<std::string, int> fingerprint(const std::set<std::string>& targets, const std::vector<RunningApplication>& running);
    void reached(Step step);

    Services services_;
    std::filesystem::path folder_;
    std::optional<std::filesystem::path> accessURL_;
    std::int64_t generation_ = 0;
    std::unique_ptr<PreferenceSuite> appPreferences_;
    std::optional<std::set<std::string>> publishedTargets_;
    // The value this program last wrote and read back as written, with its bytes.
    struct Written {
        PreferenceData data;
        PlistValue value;
    };
    std::optional<Written> written_;
    // Executable paths and their standardized file URLs, as made for the running applications.
    std::unordered_map<std::string, std::optional<std::string>> fileURLs_;
    std::optional<std::set<std::string>> confirmedTargets_;
    std::map<std::string, int> confirmedProcesses_;
    double confirmedAt_ = 0;
    std::set<std::string> hiddenBundles_;
    std::set<std::string> unconcealedBundles_;
    VisibilityProblem problem_ = VisibilityProblem::none;
    std::set<std::string> stillShownNames_;  // for VisibilityProblem::stillShown
    bool dataFolderFailed_ = false;
    std::optional<std::filesystem::path> setAsideJournal_;
    std::function<void(Step)> stepHook_;
    // Ended with this object, so a late verification finds it gone.
    Liveness life_;
};

}  // namespace lilanbao
