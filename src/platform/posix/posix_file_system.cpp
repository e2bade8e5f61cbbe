#include "platform/posix/posix_file_system.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lilanbao {
namespace {

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes a completed rename durable; failure here does not undo the write, so it is ignored.
void syncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

PosixFileSystem::PosixFileSystem(std::filesystem::path home)
    : home_(std::move(home))
{
}

void PosixFileSystem::setFault(Fault fault)
{
    fault_ = std::move(fault);
}

bool PosixFileSystem::refused(Step step, const std::filesystem::path& path) const
{
    if (!fault_)
        return false;
    const int error = fault_(step, path);
    if (error != 0)
        errno = error;
    return error != 0;
}

std::optional<std::filesystem::path> PosixFileSystem::applicationSupportFolder() const
{
    return home_ / "Library" / "Application Support";
}

std::filesystem::path PosixFileSystem::homeFolder() const
{
    return home_;
}

std::optional<std::filesystem::path> PosixFileSystem::applicationsFolder() const
{
    std::error_code error;
    const std::filesystem::path folder = home_ / "Applications";
    return std::filesystem::is_directory(folder, error) ? std::optional(folder) : std::nullopt;
}

bool PosixFileSystem::exists(const std::filesystem::path& path) const
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool PosixFileSystem::canWriteInto(const std::filesystem::path& folder) const
{
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool PosixFileSystem::createFolders(const std::filesystem::path& folder)
{
    if (refused(Step::createFolders, folder))
        return false;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

ReadOutcome readRegularFile(const std::filesystem::path& path, std::size_t maxBytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadFailure::missing : ReadFailure::refused;
    // Checked on the open file, not the path: a FIFO or a device would block or never end.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return ReadFailure::refused;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return ReadFailure::unusable;
    }
    // Sized from the file, read in one go; a file that grows meanwhile is still read to its end
    // and still bounded.
    std::string contents;
    if (info.st_size > 0)
        contents.reserve(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), maxBytes) + 1);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return ReadFailure::refused;
        }
        if (got == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(got));
        if (contents.size() > maxBytes) {
            ::close(fd);
            return ReadFailure::unusable;
        }
    }
    ::close(fd);
    return contents;
}

ReadOutcome PosixFileSystem::readWithin(const std::filesystem::path& path, std::size_t maxBytes) const
{
    std::error_code error;
    if (refused(Step::read, path))
        return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found
            ? ReadOutcome(ReadFailure::missing)
            : ReadOutcome(ReadFailure::refused);
    return readRegularFile(path, maxBytes);
}

bool PosixFileSystem::moveAside(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // renameat2(RENAME_NOREPLACE) is not everywhere; checking first is enough for the program's
    // own data folder, where nothing else creates these names.
    std::error_code error;
    if (refused(Step::moveAside, from) || std::filesystem::symlink_status(to, error).type() != std::filesystem::file_type::not_found)
        return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool PosixFileSystem::writeAtomically(const std::filesystem::path& requested, std::string_view bytes)
{
    // A link to an existing file (a settings file kept with the user's dotfiles) stays a link:
    // the file it points to is replaced. A dangling link is replaced itself, never written through.
    std::error_code error;
    std::filesystem::path path = requested;
    if (std::filesystem::is_symlink(requested, error) && std::filesystem::is_regular_file(requested, error)) {
        const std::filesystem::path resolved = std::filesystem::canonical(requested, error);
        if (error)
            return false;
        path = resolved;
    }
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // Appended piece by piece: `"." + name` makes GCC 12's optimizer report a false -Wrestrict.
    std::string hiddenName = ".";
    hiddenName += path.filename().string();
    hiddenName += ".XXXXXX";
    std::string pattern = (folder / hiddenName).string();
    if (refused(Step::createTemporary, path))
        return false;
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    const std::filesystem::path temporary = pattern;

    bool written = false;
    if (refused(Step::write, path)) {
        // A disk that fills up takes part of the file first.
        if (errno == ENOSPC)
            writeAll(fd, bytes.substr(0, bytes.size() / 2));
    } else {
        written = writeAll(fd, bytes);
    }
    bool ok = written && ::fchmod(fd, 0644) == 0 && !refused(Step::sync, path) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = !refused(Step::rename, path) && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

}  // namespace lilanbao
