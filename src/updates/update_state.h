#pragma once

#include "platform/file_system.h"
#include "updates/bundle_installer.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lilanbao::updates {

// An update that was not installed: the next start tells why, and so does the offer of that
// version again.
struct FailedInstall {
    std::string version;  // CFBundleVersion
    std::string shortVersion;
    InstallFailure reason = InstallFailure::didNotStart;
    bool told = false;  // a start has told it

    bool operator==(const FailedInstall&) const = default;
};

// The updater's own small state, kept in "updates.json" beside the settings document.
struct UpdateState {
    bool automaticallyChecks = false;  // the daily automatic check; off until the user turns it on
    std::optional<double> lastCheck;   // seconds since 1970-01-01 UTC
    std::optional<std::string> skippedVersion;
    // The newest publication time of a feed accepted so far, in seconds since 1970-01-01 UTC: a
    // feed published before it (or without one) is a replay and is refused.
    std::optional<std::int64_t> newestFeedPublished = {};
    std::optional<FailedInstall> failedInstall = {};

    bool operator==(const UpdateState&) const = default;
};

inline constexpr const char* updateStateFileName = "updates.json";

// The state in the file, the defaults when there is none, and absent when the file is there but
// cannot be read or holds no state: its content is unknown then, and it may hold the replay
// protection, so nobody may write over it. Unknown keys are ignored; a known key holding a value
// of another type than this program writes makes the document no state.
std::optional<UpdateState> readUpdateState(const FileSystem& files, const std::filesystem::path& path);
// Written atomically; false when the folder or file cannot be written.
[[nodiscard]] bool writeUpdateState(FileSystem& files, const std::filesystem::path& path, const UpdateState& state);

// Notes in the state file that `failed` was not installed; false when the file cannot be read
// (it is left as it is then) or written.
[[nodiscard]] bool recordFailedInstall(FileSystem& files, const std::filesystem::path& path, const FailedInstall& failed);

// For tests and the fuzzer: the document text and back. Absent when the text holds no state.
std::optional<UpdateState> parseUpdateState(std::string_view text);
std::string formatUpdateState(const UpdateState& state);

}  // namespace lilanbao::updates
