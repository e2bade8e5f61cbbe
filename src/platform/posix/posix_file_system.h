#pragma once

#include "platform/file_system.h"

namespace lilanbao {

// Real files under a given home folder. On this machine the home is the virtual Mac's user
// home, so "Library/Application Support" lives inside it. Writing to a symbolic link replaces
// the file it points to (atomically, in that file's folder) and keeps the link.
class PosixFileSystem final : public FileSystem {
public:
    explicit PosixFileSystem(std::filesystem::path home);

    std::optional<std::filesystem::path> applicationSupportFolder() const override;
    std::filesystem::path homeFolder() const override;
    std::optional<std::filesystem::path> applicationsFolder() const override;
    bool exists(const std::filesystem::path& path) const override;
    [[nodiscard]] bool createFolders(const std::filesystem::path& folder) override;
    std::optional<std::string> read(const std::filesystem::path& path) const override;
    std::optional<std::string> read(const std::filesystem::path& path, std::size_t maxBytes) const override;
    [[nodiscard]] bool moveAside(const std::filesystem::path& from, const std::filesystem::path& to) override;
    [[nodiscard]] bool writeAtomically(const std::filesystem::path& path, std::string_view bytes) override;

private:
    std::filesystem::path home_;
};

}  // namespace lilanbao
