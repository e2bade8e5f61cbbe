#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lilanbao {

// Why a file could not be read whole.
enum class ReadFailure {
    missing,   // nothing at the path
    refused,   // it is there, but the system would not open or read it (permissions, I/O, no
               // descriptors left): the content is unknown, and trying again may succeed
    unusable,  // it was reached but cannot be such a file: larger than the bound, or not a
               // regular file
};
using ReadOutcome = std::variant<std::string, ReadFailure>;

// The file operations the program needs. Every operation reports failure as a value.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The user's Application Support folder; absent when the system reports none.
    virtual std::optional<std::filesystem::path> applicationSupportFolder() const = 0;
    virtual std::filesystem::path homeFolder() const = 0;
    // The local Applications folder; absent when the system reports none.
    virtual std::optional<std::filesystem::path> applicationsFolder() const = 0;

    virtual bool exists(const std::filesystem::path& path) const = 0;
    // This user may create and replace entries in `folder`.
    virtual bool canWriteInto(const std::filesystem::path& folder) const = 0;
    // Creates the folder and any missing parents; true when it exists afterwards.
    [[nodiscard]] virtual bool createFolders(const std::filesystem::path& folder) = 0;
    // The whole file when it holds at most `maxBytes`, else why not. Never reads more than
    // `maxBytes` + 1 bytes, so outside files cannot make the program read gigabytes.
    virtual ReadOutcome readWithin(const std::filesystem::path& path, std::size_t maxBytes) const = 0;
    // The same, for callers to whom every failure means the same: absent.
    std::optional<std::string> read(const std::filesystem::path& path, std::size_t maxBytes) const
    {
        auto outcome = readWithin(path, maxBytes);
        if (auto* bytes = std::get_if<std::string>(&outcome))
            return std::move(*bytes);
        return std::nullopt;
    }
    // The whole file, without a bound: only for files this program or its tests wrote.
    std::optional<std::string> read(const std::filesystem::path& path) const { return read(path, unbounded); }
    static constexpr std::size_t unbounded = static_cast<std::size_t>(-1) - 1;
    // Renames a file or folder; fails rather than replace anything at `to`.
    [[nodiscard]] virtual bool moveAside(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Writes a temporary file in the same folder, flushes it and renames it over `path`, so a
    // failure at any step leaves the previous file as it was.
    [[nodiscard]] virtual bool writeAtomically(const std::filesystem::path& path, std::string_view bytes) = 0;
};

}  // namespace lilanbao
