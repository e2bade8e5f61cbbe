#pragma once

#include "platform/bundles.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lilanbao::updates {

// Replacing the program's bundle with a downloaded one. The new bundle is staged beside the old
// one (".<name>.update"), swapped in with one atomic exchange, and the old one is kept beside it
// (".<name>.previous") until the new program has started and removed it; when the new program
// does not start, the exchange is undone and the old program starts again.
class BundleInstaller {
public:
    // Shares `bundles`: the installer outlives the program's other parts (it swaps the bundle
    // after they are gone).
    BundleInstaller(std::shared_ptr<const Bundles> bundles, std::filesystem::path bundle);

    const std::filesystem::path& bundle() const { return bundle_; }
    std::filesystem::path stagingFolder() const;
    std::filesystem::path previousFolder() const;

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
    // to confirm; on failure restores the old bundle and starts that instead.
    Outcome installAndRelaunch(const std::vector<std::string>& arguments, double startSeconds = 30) const;

    // Called by a program once it has started: it was installed by an update, so the bundle it
    // replaced can go.
    static void confirmStarted(const std::filesystem::path& bundle);

private:
    pid_t launch(const std::vector<std::string>& arguments) const;

    std::shared_ptr<const Bundles> bundles_;
    std::filesystem::path bundle_;
};

// The bundle that holds `executable` (".../Name.app/Contents/MacOS/exe"), when it is one.
std::optional<std::filesystem::path> enclosingBundle(const std::filesystem::path& executable);

}  // namespace lilanbao::updates
