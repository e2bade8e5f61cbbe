// A stand-in for the program at one version, started by the installer in the installer's tests.
// It confirms its start with the program's own code, so the tests follow what a real new version
// does. It appends its version to "started" beside the bundle at once, and to "ran-<version>"
// when its start-up work is done.
//
// update_start_helper <bundle> <version> <behaviour>
// behaviour: confirms, fails, damagesPreviousAndHangs, confirmsAndHangsWhileRemoving
//
// A folder holding "Contents/locked" cannot be removed, as one holding a locked or root-owned
// file could not be by the person's account.
#include "updates/bundle_installer.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

void mark(const std::filesystem::path& file, const std::string& version)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string line = version + "\n";
    [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

[[noreturn]] void hang()
{
    for (;;)
        ::pause();
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 4)
        return 2;
    const std::filesystem::path bundle = argv[1];
    const std::string version = argv[2];
    const std::string behaviour = argv[3];
    const auto folder = bundle.parent_path();
    using lilanbao::updates::BundleInstaller;
    const auto marker = BundleInstaller::takeStartMarker();
    mark(folder / "started", version);
    const auto ran = [&] { mark(folder / ("ran-" + version), version); };

    using lilanbao::updates::FolderRemover;
    const FolderRemover remove = [](const std::filesystem::path& path) {
        std::error_code error;
        return !std::filesystem::exists(path / "Contents" / "locked", error) && lilanbao::updates::removeFolder(path);
    };
    if (behaviour == "confirms") {
        BundleInstaller::confirmStarted(bundle, marker, remove);
        ran();
        return 0;
    }
    if (behaviour == "fails") {
        ran();
        return 1;
    }
    if (behaviour == "damagesPreviousAndHangs") {
        // Begins removing the old bundle without confirming first, and never ends.
        std::error_code error;
        std::filesystem::remove_all(BundleInstaller(nullptr, bundle).previousFolder() / "Contents" / "MacOS", error);
        ran();
        hang();
    }
    if (behaviour == "confirmsAndHangsWhileRemoving") {
        BundleInstaller::confirmStarted(bundle, marker, [&](const std::filesystem::path& path) {
            std::error_code error;
            if (!std::filesystem::exists(path, error))
                return true;
            std::filesystem::remove_all(path / "Contents" / "MacOS", error);
            ran();
            hang();
        });
        ran();  // nothing was left to remove
        hang();
    }
    return 2;
}
