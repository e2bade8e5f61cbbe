#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lilanbao {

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
    // Creates the folder and any missing parents; true when it exists afterwards.
    [[nodiscard]] virtual bool createFolders(const std::filesystem::path& folder) = 0;
    // The whole file; absent when it is missing or cannot be read.
    virtual std::optional<std::string> read(const std::filesystem::path& path) const = 0;
    // The whole file when it holds at most `maxBytes`; absent when it is missing, cannot be read
    // or is larger. Never reads more than `maxBytes` + 1 bytes, so outside files cannot make the
    // program read gigabytes.
    virtual std::optional<std::string> read(const std::filesystem::path& path, std::size_t maxBytes) const = 0;
    // Renames a file or folder; fails rather than replace anything at `to`.
    [[nodiscard]] virtual bool moveAside(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Writes a temporary file in the same folder, flushes it and renames it over `path`, so a
    // failure at any step leaves the previous file as it was.
    [[nodiscard]] virtual bool writeAtomically(const std::filesystem::path& path, std::string_view bytes) = 0;
};

}  // namespace lilanbao
