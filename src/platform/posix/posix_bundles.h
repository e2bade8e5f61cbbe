#pragma once

#include "platform/bundles.h"
#include "platform/file_system.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace lilanbao {

// Reads application bundles from disk: Contents/Info.plist (XML or binary) and the executable
// under Contents/MacOS.
//
// The controller opens the bundle of every running application it matches on each refresh, so
// decoded information files are kept, each under its path with the file's identity (device and
// inode), size and modification and change times, and a file is read again as soon as any of
// them differs: a file rewritten in place changes its change time, which no one can set back
// (only a rewrite within one tick of a coarse file system clock goes unseen); a file renamed over
// it has another inode. A kept file that is gone is not served. At most
// `cachedInfoFiles` files are kept; the one used longest ago makes room. The executable is looked
// for on every open. Safe to use from several threads.
class PosixBundles final : public Bundles {
public:
    // Reads a whole regular file of at most the given bytes (readRegularFile(), or a test's count).
    using ReadFile = std::function<ReadOutcome(const std::filesystem::path&, std::size_t)>;

    static constexpr std::size_t cachedInfoFiles = 256;

    PosixBundles();
    explicit PosixBundles(ReadFile readFile);

    std::optional<Bundle> open(const std::filesystem::path& url) const override;

private:
    // What tells one state of a file from another without reading it.
    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNanoseconds = 0;
        std::int64_t changedNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Kept {
        Stamp stamp;
        // The scalar entries, or nothing when the file is no dictionary property list.
        std::optional<std::map<std::string, BundleInfoValue>> info;
        std::uint64_t lastUse = 0;
    };

    // The scalar entries of the information file at `path`, read or kept; nothing when there is
    // no such regular file, it cannot be read, or it is no dictionary property list.
    std::optional<std::map<std::string, BundleInfoValue>> info(const std::filesystem::path& path) const;

    ReadFile readFile_;
    mutable std::mutex mutex_;
    mutable std::map<std::filesystem::path, Kept> kept_;
    mutable std::uint64_t uses_ = 0;
};

}  // namespace lilanbao
