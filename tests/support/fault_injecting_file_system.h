#pragma once

#include "platform/file_system.h"

#include <set>

namespace lilanbao::testing {

// Wraps a real FileSystem and makes chosen operations fail, because running as root makes
// permission-based failures impossible to provoke.
class FaultInjectingFileSystem final : public FileSystem {
public:
    enum class Fault {
        createFolders,  // the folder cannot be created
        write,          // the temporary file cannot be written (e.g. disk full)
        rename,         // the temporary file is complete but cannot replace the target
    };

    explicit FaultInjectingFileSystem(FileSystem& inner)
        : inner_(inner)
    {
    }

    void fail(Fault fault) { faults_.insert(fault); }
    void heal() { faults_.clear(); }
    int writeAttempts() const { return writeAttempts_; }
    int reads() const { return reads_; }

    std::optional<std::filesystem::path> applicationSupportFolder() const override { return inner_.applicationSupportFolder(); }
    std::filesystem::path homeFolder() const override { return inner_.homeFolder(); }
    std::optional<std::filesystem::path> applicationsFolder() const override { return inner_.applicationsFolder(); }
    bool exists(const std::filesystem::path& path) const override { return inner_.exists(path); }
    std::optional<std::string> read(const std::filesystem::path& path) const override
    {
        ++reads_;
        return inner_.read(path);
    }

    std::optional<std::string> read(const std::filesystem::path& path, std::size_t maxBytes) const override
    {
        ++reads_;
        return inner_.read(path, maxBytes);
    }
    [[nodiscard]] bool moveAside(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        return !faults_.contains(Fault::rename) && !faults_.contains(Fault::write) && inner_.moveAside(from, to);
    }

    [[nodiscard]] bool createFolders(const std::filesystem::path& folder) override
    {
        return !faults_.contains(Fault::createFolders) && inner_.createFolders(folder);
    }

    [[nodiscard]] bool writeAtomically(const std::filesystem::path& path, std::string_view bytes) override
    {
        ++writeAttempts_;
        if (faults_.contains(Fault::write))
            return false;
        if (faults_.contains(Fault::rename)) {
            // The temporary is written in full beside the target, then the rename is refused and
            // the temporary is removed again, as the real implementation does.
            std::filesystem::path temporary = path;
            temporary.replace_filename("." + path.filename().string() + ".fault");
            inner_.writeAtomically(temporary, bytes);
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
        return inner_.writeAtomically(path, bytes);
    }

private:
    FileSystem& inner_;
    std::set<Fault> faults_;
    int writeAttempts_ = 0;
    mutable int reads_ = 0;
};

}  // namespace lilanbao::testing
