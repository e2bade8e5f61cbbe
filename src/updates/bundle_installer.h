#pragma once

#include "platform/bundles.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lilanbao::updates {

// Removes a folder and everything in it; false when anything of it stays.
bool removeFolder(const std::filesystem::path& folder);
// Swaps the entries at two paths in one atomic step; false when the file system cannot.
bool exchangeEntries(const std::filesystem::path& a, const std::filesystem::path& b);

using FolderRemover = std::function<bool(const std::filesystem::path&)>;

// The file operations an install depends on. Tests replace them to make one fail as a disk can:
// a folder that cannot be removed (a locked or root-owned file inside), a volume without an
// atomic exchange. Running as root, permissions provoke neither.
struct InstallOperations {
    FolderRemover remove = removeFolder;
    std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> exchange = exchangeEntries;
};

// Why an install did not happen.
enum class InstallFailure {
    notSetAside,    // the downloaded bundle could not be put beside the installed one
    notSwapped,     // the file system cannot swap two folders in one step
    couldNotStart,  // the new version's program could not be started; the old one is back
    didNotStart,    // the new version did not confirm its start; the old one is back
    notPutBack,     // the new version did not confirm, and the old one could not be put back
};

// Replacing the program's bundle with a downloaded one. The new bundle is staged beside the old
// one (".<name>.update"), renamed to ".<name>.previous" and swapped in with one atomic exchange,
// which leaves the old bundle under that name until the new program has started. The new program
// confirms its start by creating a marker file whose name the installer chose
// (".<name>.started-<id>") and then renames the old bundle away (".<name>.discarded-<id>", then
// removed); when it does not confirm, the exchange is undone and the old program starts again.
// Wherever the process doing this dies, the install path holds one complete bundle, and the next
// start of it removes the other one.
//
// Every name a bundle on its way out takes is new, so a folder that cannot be removed (a locked
// or root-owned file inside) stays under its own name and never stands in the way of a rename:
// such leftovers are removed at each start and install when they can be, and otherwise ignored.
class BundleInstaller {
public:
    // Shares `bundles`: the installer outlives the program's other parts (it swaps the bundle
    // after they are gone).
    BundleInstaller(std::shared_ptr<const Bundles> bundles, std::filesystem::path bundle, InstallOperations operations = {});

    const std::filesystem::path& bundle() const { return bundle_; }
    const Bundles& bundles() const { return *bundles_; }
    std::filesystem::path stagingFolder() const;
    std::filesystem::path previousFolder() const;

    // The environment variable that hands the new program the marker to create.
    static constexpr const char* startMarkerVariable = "LILANBAO_UPDATE_START_MARKER";
    // The marker this process was asked to create, if any, taken out of the environment so that
    // nothing this program starts inherits it. Call before any other thread runs.
    static std::optional<std::filesystem::path> takeStartMarker();

    // The steps of `installAndRelaunch`, in order; the last four only when rolling back.
    enum class Step {
        removeLeftovers,
        stageAsPrevious,
        exchange,
        launchNew,
        awaitConfirmation,
        stopNew,
        restorePrevious,
        discardReplaced,
        removeDiscarded,
        launchOld,
    };
    // Tests only: called before each step, so that a test can end the process there as a crash
    // would.
    void setStepObserver(std::function<void(Step)> observer) { stepObserver_ = std::move(observer); }

    void discardStaged() const;
    bool hasStaged() const;

    struct Outcome {
        bool installed = false;                      // the new bundle is in place and its program started
        pid_t relaunched = 0;                        // the program that runs now (new, or old after a roll-back)
        std::string error;                           // why it was rolled back or not done, for logs
        std::optional<InstallFailure> failure = {};  // when it was not installed
        std::string version = {};                    // the staged bundle's CFBundleVersion
        std::string shortVersion = {};               // and the version people see
    };
    // Called when an install did not happen, before any program starts again, so that the
    // program that starts next can tell the person why. It runs after the program's other parts
    // are gone, so it holds what it needs itself.
    void setFailureRecorder(std::function<void(const Outcome&)> recorder) { failureRecorder_ = std::move(recorder); }
    // Swaps the staged bundle in, starts it with `arguments` and waits up to `startSeconds` for it
    // to confirm; on failure restores the old bundle and starts that instead. A new program that
    // confirmed, or began removing the old bundle, has started, even if it was too slow to tell:
    // it stays.
    Outcome installAndRelaunch(const std::vector<std::string>& arguments, double startSeconds = 30) const;

    // Called by a program once it has started. It creates `marker` (only a marker beside
    // `bundle`), which is what the installer waits for, then finishes an update that installed it
    // (the bundle it replaced goes) or undoes one that was cut short (a staged bundle goes), and
    // removes what earlier updates left when it can.
    static void confirmStarted(const std::filesystem::path& bundle, const std::optional<std::filesystem::path>& marker = std::nullopt,
                               const FolderRemover& remove = removeFolder);

private:
    // Starts the installed bundle's program; the new one is given `marker` to confirm with.
    pid_t launch(const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& marker = std::nullopt) const;
    // True once `marker` exists or the previous bundle is gone; false when `child` ended or
    // `seconds` passed first.
    bool awaitConfirmation(pid_t child, const std::filesystem::path& marker, double seconds) const;
    // Renames `folder` away under a new name, then removes it if it can.
    void discard(const std::filesystem::path& folder) const;
    static void stop(pid_t child);

    void reached(Step step) const
    {
        if (stepObserver_)
            stepObserver_(step);
    }

    std::shared_ptr<const Bundles> bundles_;
    std::filesystem::path bundle_;
    InstallOperations operations_;
    std::function<void(Step)> stepObserver_;
    std::function<void(const Outcome&)> failureRecorder_;
};

// The bundle that holds `executable` (".../Name.app/Contents/MacOS/exe"), when it is one.
std::optional<std::filesystem::path> enclosingBundle(const std::filesystem::path& executable);

}  // namespace lilanbao::updates
