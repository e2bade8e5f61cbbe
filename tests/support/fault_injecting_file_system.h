#pragma once

#include "platform/posix/posix_file_system.h"

#include <cerrno>
#include <set>

namespace lilanbao::testing {

// Real files whose writes fail on demand at the step a real disk would refuse, because running
// as root makes permission-based failures impossible to provoke.
class FaultInjectingFileSystem final : public FileSystem {
public:
    enum class Fault {
        createFolders,  // the folder cannot be created or reached
        write,          // the temporary file's bytes cannot be written (an I/O error)
        fsync,          // the bytes are written but cannot be flushed to the disk
        rename,         // the temporary file is complete but cannot replace the target
        diskFull,       // no space: a write stops part-way, a missing folder cannot be made
        readOnly,       // a read-only folder: nothing can be created or renamed in it
    };

    explicit FaultInjectingFileSystem(PosixFileSystem& inner)
        : inner_(inner)
    {
        inner_.setFault([this](PosixFileSystem::Step step, const std::filesystem::path& path) {
            if (step == PosixFileSystem::Step::read)
                return unreadable_.empty() || unreadable_ == path ? readError_ : 0;
            return errorFor(faults_, step, path);
        });
    }
    ~FaultInjectingFileSystem() override { inner_.setFault(nullptr); }
    FaultInjectingFileSystem(const FaultInjectingFileSystem&) = delete;
    FaultInjectingFileSystem& operator=(const FaultInjectingFileSystem&) = delete;

    void fail(Fault fault) { faults_.insert(fault); }
    // Reads of a file that is there fail with `error` (EACCES, EIO, EMFILE, …): reads of `only`
    // when it is given, else of every file.
    void failReads(int error, std::filesystem::path only = {})
    {
        readError_ = error;
        unreadable_ = std::move(only);
    }
    void heal()
    {
        faults_.clear();
        readError_ = 0;
    }
    int writeAttempts() const { return writeAttempts_; }
    int reads() const { return reads_; }

    std::optional<std::filesystem::path> applicationSupportFolder() const override { return inner_.applicationSupportFolder(); }
    std::filesystem::path homeFolder() const override { return inner_.homeFolder(); }
    std::optional<std::filesystem::path> applicationsFolder() const override { return inner_.applicationsFolder(); }
    bool exists(const std::filesystem::path& path) const override { return inner_.exists(path); }
    bool canWriteInto(const std::filesystem::path& folder) const override { return inner_.canWriteInto(folder); }
    ReadOutcome readWithin(const std::filesystem::path& path, std::size_t maxBytes) const override
    {
        ++reads_;
        return inner_.readWithin(path, maxBytes);
    }
    [[nodiscard]] bool moveAside(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        return inner_.moveAside(from, to);
    }
    [[nodiscard]] bool createFolders(const std::filesystem::path& folder) override { return inner_.createFolders(folder); }
    [[nodiscard]] bool writeAtomically(const std::filesystem::path& path, std::string_view bytes) override
    {
        ++writeAttempts_;
        return inner_.writeAtomically(path, bytes);
    }

    // The errno a real disk with these faults answers at a step of a write.
    static int errorFor(const std::set<Fault>& faults, PosixFileSystem::Step step, const std::filesystem::path& path)
    {
        using Step = PosixFileSystem::Step;
        const auto has = [&](Fault fault) { return faults.contains(fault); };
        std::error_code ignored;
        const bool missingFolder = step == Step::createFolders && !std::filesystem::is_directory(path, ignored);
        switch (step) {
        case Step::createFolders:
            if (has(Fault::createFolders))
                return EACCES;
            if (missingFolder && has(Fault::diskFull))
                return ENOSPC;
            return missingFolder && has(Fault::readOnly) ? EROFS : 0;
        case Step::createTemporary:
            return has(Fault::readOnly) ? EROFS : 0;
        case Step::write:
            if (has(Fault::diskFull))
                return ENOSPC;
            return has(Fault::write) ? EIO : 0;
        case Step::sync:
            return has(Fault::fsync) ? EIO : 0;
        case Step::rename:
            return has(Fault::rename) ? EIO : 0;
        case Step::moveAside:
            return has(Fault::write) || has(Fault::rename) || has(Fault::readOnly) ? EIO : 0;
        case Step::read:
            return 0;
        }
        return 0;
    }

private:
    PosixFileSystem& inner_;
    std::set<Fault> faults_;
    int readError_ = 0;
    std::filesystem::path unreadable_;
    int writeAttempts_ = 0;
    mutable int reads_ = 0;
};

}  // namespace lilanbao::testing
