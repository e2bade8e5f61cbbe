// Swapping a staged bundle in: the new program confirms and the old bundle goes, or it does not
// start and the old bundle comes back byte-identical and starts again.
#include "platform/posix/posix_bundles.h"
#include "support/temporary_folder.h"
#include "support/update_site.h"
#include "updates/bundle_archive.h"
#include "updates/bundle_installer.h"

#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace lilanbao::updates {
namespace {

// Leaves a mark naming its version beside the bundle; confirms its start when asked to.
std::filesystem::path script(const std::filesystem::path& folder, const std::string& version, bool confirms)
{
    const auto path = folder / ("program-" + version);
    std::string text = "#!/bin/sh\nbundle=$(cd \"$(dirname \"$0\")/../..\" && pwd)\n";
    text += "echo " + version + " > \"$(dirname \"$bundle\")/ran-" + version + "\"\n";
    if (confirms)
        text += "rm -rf \"$(dirname \"$bundle\")/.$(basename \"$bundle\").previous\"\n";
    text += confirms ? "exit 0\n" : "exit 1\n";
    testing::writeFile(path, text);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

struct Swap {
    explicit Swap(bool newConfirms)
    {
        testing::writeBundle(bundle(), "1.0.0", "100", "https://x/appcast.xml", "k", script(folder.path(), "1.0.0", true));
        testing::TemporaryFolder build;
        testing::writeBundle(build.path() / "New.app", "1.0.1", "101", "https://x/appcast.xml", "k",
                             script(folder.path(), "1.0.1", newConfirms));
        archive = *archiveBundle(build.path() / "New.app");
        before = testing::treeSnapshot(bundle());
    }

    std::filesystem::path bundle() const { return folder.path() / "Applications" / "理栏宝.app"; }
    bool ran(const std::string& version) const
    {
        for (int i = 0; i < 100 && !std::filesystem::exists(folder.path() / "Applications" / ("ran-" + version)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::filesystem::exists(folder.path() / "Applications" / ("ran-" + version));
    }

    testing::TemporaryFolder folder;
    std::shared_ptr<PosixBundles> bundles = std::make_shared<PosixBundles>();
    std::string archive;
    std::map<std::string, std::string> before;
};

void reap(pid_t pid)
{
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
}

TEST(bundle_installer, a_new_version_that_starts_replaces_the_old_one)
{
    Swap swap(true);
    BundleInstaller installer(swap.bundles, swap.bundle());
    ASSERT_EQ(installer.stage(swap.archive, "101"), std::nullopt);
    EXPECT_EQ(testing::treeSnapshot(swap.bundle()), swap.before) << "staging leaves the installed bundle alone";
    const auto outcome = installer.installAndRelaunch({}, 10);
    reap(outcome.relaunched);
    EXPECT_TRUE(outcome.installed) << outcome.error;
    EXPECT_EQ(swap.bundles->open(swap.bundle())->infoText("CFBundleShortVersionString"), "1.0.1");
    EXPECT_TRUE(swap.ran("1.0.1"));
    EXPECT_FALSE(std::filesystem::exists(installer.previousFolder())) << "the new program removed the old bundle";
    EXPECT_FALSE(std::filesystem::exists(installer.stagingFolder()));
}

TEST(bundle_installer, a_new_version_that_does_not_start_is_rolled_back_and_the_old_one_starts)
{
    Swap swap(false);
    BundleInstaller installer(swap.bundles, swap.bundle());
    ASSERT_EQ(installer.stage(swap.archive, "101"), std::nullopt);
    const auto outcome = installer.installAndRelaunch({}, 10);
    EXPECT_FALSE(outcome.installed);
    EXPECT_FALSE(outcome.error.empty());
    reap(outcome.relaunched);
    EXPECT_TRUE(swap.ran("1.0.1")) << "the new one was tried";
    EXPECT_TRUE(swap.ran("1.0.0")) << "the old one started again";
    EXPECT_EQ(testing::treeSnapshot(swap.bundle()), swap.before);
    EXPECT_FALSE(std::filesystem::exists(installer.previousFolder()));
    EXPECT_FALSE(std::filesystem::exists(installer.stagingFolder()));
}

TEST(bundle_installer, a_staged_bundle_must_be_the_announced_version_with_an_executable)
{
    Swap swap(true);
    BundleInstaller installer(swap.bundles, swap.bundle());
    EXPECT_TRUE(installer.stage(swap.archive, "102")) << "another version than announced";
    EXPECT_FALSE(installer.hasStaged());

    testing::TemporaryFolder build;
    testing::writeBundle(build.path() / "New.app", "1.0.1", "101", "https://x/appcast.xml", "k");
    std::filesystem::remove(build.path() / "New.app/Contents/MacOS/lilanbao");
    EXPECT_TRUE(installer.stage(*archiveBundle(build.path() / "New.app"), "101")) << "no executable";
    EXPECT_FALSE(installer.hasStaged());
    EXPECT_EQ(testing::treeSnapshot(swap.bundle()), swap.before);
}

TEST(bundle_installer, the_enclosing_bundle_of_an_executable)
{
    EXPECT_EQ(enclosingBundle("/Applications/理栏宝.app/Contents/MacOS/lilanbao"), std::filesystem::path("/Applications/理栏宝.app"));
    EXPECT_EQ(enclosingBundle("/work/build/src/lilanbao"), std::nullopt);
    EXPECT_EQ(enclosingBundle("/x/Foo/Contents/MacOS/lilanbao"), std::nullopt);
}

}  // namespace
}  // namespace lilanbao::updates
