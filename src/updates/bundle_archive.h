#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lilanbao::updates {

// An update archive is a tar file (plain or gzip-compressed) of one bundle's contents, with
// paths relative to the bundle ("Contents/Info.plist", …). It may hold folders, regular files
// and symbolic links. Refused, before anything is written:
// - an absolute path, an empty or "." or ".." component, or a path written twice;
// - a path below a link (nothing is ever written through a link);
// - a link whose target is absolute or has a ".." component (so no link can lead out);
// - any other kind of entry (hard links, devices, pipes);
// - more than `maximumEntries` entries or more than `maximumExtractedBytes` in all.
inline constexpr std::size_t maximumEntries = 100000;
inline constexpr std::uint64_t maximumExtractedBytes = 2ULL * 1024 * 1024 * 1024;

// Absent when the archive may be extracted; else why not.
std::optional<std::string> archiveProblem(std::string_view archive);

// Checks the archive, then writes it into `folder`, which must not exist yet. Returns why it
// failed; on failure `folder` may hold a part and is the caller's to remove.
std::optional<std::string> extractArchive(std::string_view archive, const std::filesystem::path& folder);

// A plain tar of `bundle`'s contents in the form above (for publishing and tests); absent with
// `error` when something in it cannot be read.
std::optional<std::string> archiveBundle(const std::filesystem::path& bundle, std::string* error = nullptr);

}  // namespace lilanbao::updates
