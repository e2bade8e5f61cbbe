#pragma once

#include "platform/file_system.h"

#include <functional>

namespace lilanbao {

// Reads a regular file of at most `maxBytes`, never more than `maxBytes` + 1 bytes of it.
ReadOutcome readRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

// Real files under a given home folder. On this machine the home is the virtual Mac's user
// home, so "Library/Application Support" lives inside it. Writing to a symbolic link replaces
// the file it points to (atomically, in that file's folder) and keeps the link.
class PosixFileSystem final : public FileSystem {
public:
    // The steps a write goes through, each of which a disk can refuse.
    enum class Step {
        createFolders,    // making a missing folder, or finding it there
        createTemporary,  // the temporary file beside the target
        write,            // its bytes
        sync,             // flushing it to the disk
        rename,           // putting it in place of the target
        moveAside,        // renaming a file out of the way
        read,             // opening or reading a file
    };
    // Answers an errno to fail a step on a path with, or 0 to let it run. A full disk, a
    // read-only folder, a failing flush or an unreadable file can only be provoked this way when
    // running as root.
    using Fault = std::function<int(Step, const std::filesystem::path&)>;

    explicit PosixFileSystem(std::filesystem::path home);
    void setFault(Fault fault);

    std::optional<std::filesystem::path> applicationSupportFolder() const override;
    std::filesystem::path homeFolder() const override;
    std::optional<std::filesystem::path> applicationsFolder() const override;
    bool exists(const std::filesystem::path& path) const override;
    bool canWriteInto(const std::filesystem::path& folder) const override;
    [[nodiscard]] bool createFolders(const std::filesystem::path& folder) override;
    ReadOutcome readWithin(const std::filesystem::path& path, std::size_t maxBytes) const override;
    [[nodiscard]] bool moveAside(const std::filesystem::path& from, const std::filesystem::path& to) override;
    [[nodiscard]] bool writeAtomically(const std::filesystem::path& path, std::string_view bytes) override;

private:
    bool refused(Step step, const std::filesystem::path& path) const;

    std::filesystem::path home_;
    Fault fault_;
};

}  // namespace lilanbao
