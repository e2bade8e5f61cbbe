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

// Replacing the program's bundle with a downloaded one. The new bundle is staged beside the old
// one (".<name>.update"), renamed to ".<name>.previous" and swapped in with one atomic exchange,
// which leaves the old bundle under that name until the new program has started and renamed it
// away (".<name>.discarded", then removed); when the new program does not start, the exchange is
// undone and the old program starts again. Wherever the process doing this dies, the install
// path holds one complete bundle, and the next start of it removes the other one.
class BundleInstaller {
public:
    // Shares `bundles`: the installer outlives the program's other parts (it swaps the bundle
    // after they are gone).
    BundleInstaller(std::shared_ptr<const Bundles> bundles, std::filesystem::path bundle, InstallOperations operations = {});

    const std::filesystem::path& bundle() const { return bundle_; }
    std::filesystem::path stagingFolder() const;
    std::filesystem::path previousFolder() const;
    std::filesystem::path discardedFolder() const;  // a bundle on its way out, removed at every start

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

    // Extracts a verified archive into the staging folder and checks that it holds a bundle of
    // `expectedVersion` with its executable. Returns why not; nothing is left staged then.
    std::optional<std::string> stage(std::string_view archive, const std::string& expectedVersion) const;
    void discardStaged() const;
    bool hasStaged() const;

    struct Outcome {
        bool installed = false;  // the new bundle is in place and its program started
        pid_t relaunched = 0;    // the program that runs now (new, or old after a roll-back)
        std::string error;       // why it was rolled back or not done
    };
    // Swaps the staged bundle in, starts it with `arguments` and waits up to `startSeconds` for it
    // to confirm; on failure restores the old bundle and starts that instead. A new program that
    // began removing the old bundle has started, even if it was too slow to confirm: it stays.
    Outcome installAndRelaunch(const std::vector<std::string>& arguments, double startSeconds = 30) const;

    // Called by a program once it has started. It finishes an update that installed it (the
    // bundle it replaced goes, renamed away first, which is what the installer waits for) or
    // undoes one that was cut short (a staged bundle goes).
    static void confirmStarted(const std::filesystem::path& bundle, const FolderRemover& remove = removeFolder);

private:
    pid_t launch(const std::vector<std::string>& arguments) const;
    // True once the previous bundle is gone; false when `child` ended or `seconds` passed first.
    bool awaitConfirmation(pid_t child, double seconds) const;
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
};

// The bundle that holds `executable` (".../Name.app/Contents/MacOS/exe"), when it is one.
std::optional<std::filesystem::path> enclosingBundle(const std::filesystem::path& executable);

}  // namespace lilanbao::updates
