/*
 * Turns a downloaded archive into a staged bundle ready to be installed: the staging folder is
 * emptied, filled from the archive and checked, and emptied again when any check fails.
 */
#include "updates/bundle_staging.h"

#include "updates/bundle_archive.h"

namespace lilanbao::updates {

std::optional<std::string> stageUpdate(const BundleInstaller& installer, std::string_view archive, const std::string& expectedVersion)
{
    // `extractArchive` needs a folder that does not exist yet, so an earlier staging has to go
    // first.
    installer.discardStaged();
    if (auto problem = extractArchive(archive, installer.stagingFolder())) {
        installer.discardStaged();
        return problem;
    }
    const auto staged = installer.bundles().open(installer.stagingFolder());
    std::optional<std::string> problem;
    // The first failed check gives the reason. The later ones read `staged`, so its presence is
    // tested before them.
    if (!staged)
        problem = "the update holds no bundle";
    else if (staged->infoText("CFBundleVersion") != expectedVersion)
        problem = "the update's bundle is not the version the feed announced";
    else if (const auto name = staged->infoText("CFBundleExecutable");
             !name || name->find('/') != std::string::npos || !staged->executableURL)
        problem = "the update's bundle has no executable";
    else if (!staged->executableRunnable)
        problem = "the update's executable cannot be run";
    if (problem)
        installer.discardStaged();
    return problem;
}

}  // namespace lilanbao::updates
