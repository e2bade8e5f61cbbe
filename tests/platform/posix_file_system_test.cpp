/*
 * Runs PosixFileSystem on real temporary folders and judges each operation by what is on disk
 * afterwards: contents, links and the number of entries. Counting entries is how a forgotten
 * temporary file shows up, since its name need not be known. Failures come about in two ways: from
 * real conditions such as an occupied target or a missing folder, and from a fault hook that is
 * asked at each step and can refuse it with an errno value. Every test makes its own folder and
 * file system, so none depends on another having run.
 */
#include "platform/posix/posix_file_system.h"

#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace lilanbao {
namespace {

using testing::readFile;

// A default-constructed directory_iterator is the end, so the distance is the number of entries
// directly in the folder. Files, folders and links count alike, and nothing below the first level
// does.
std::size_t entriesIn(const std::filesystem::path& folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(posix_file_system, atomic_write_creates_and_replaces_without_leftovers)
{
    testing::TemporaryFolder folder;
    PosixFileSystem files(folder.path());
    const auto path = folder.path() / "doc.json";

    ASSERT_TRUE(files.writeAtomically(path, "one"));
    ASSERT_TRUE(files.writeAtomically(path, std::string(100000, 'x')));
    EXPECT_EQ(readFile(path), std::string(100000, 'x'));
    // Going from 100000 bytes to none checks that nothing of the longer content stays. The read
    // must then give an empty string, which is a result, unlike the empty optional for a missing
    // file.
    ASSERT_TRUE(files.writeAtomically(path, ""));
    EXPECT_EQ(files.read(path), "");
    EXPECT_EQ(entriesIn(folder.path()), 1u);
}

TEST(posix_file_system, failed_rename_keeps_the_target_and_removes_the_temporary)
{
    testing::TemporaryFolder folder;
    PosixFileSystem files(folder.path());
    // A non-empty folder cannot be replaced by a file: the rename step fails.
    const auto target = folder.path() / "occupied";
    std::filesystem::create_directories(target / "inside");

    EXPECT_FALSE(files.writeAtomically(target, "data"));
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
    // The one entry is the occupied folder itself; what lies inside it is not counted.
    EXPECT_EQ(entriesIn(folder.path()), 1u);
}

TEST(posix_file_system, a_write_refused_at_any_step_keeps_the_target_and_leaves_nothing_behind)
{
    using Step = PosixFileSystem::Step;
    struct Case {
        Step step;
        int error;
    };
    // Write appears twice, with a device error and with a full disk, because both must end the
    // same way.
    const std::vector<Case> cases = {
        {Step::createTemporary, EROFS}, {Step::write, EIO}, {Step::write, ENOSPC}, {Step::sync, EIO}, {Step::rename, EIO}};
    for (const Case& c : cases) {
        testing::TemporaryFolder folder;
        PosixFileSystem files(folder.path());
        const auto path = folder.path() / "doc.json";
        ASSERT_TRUE(files.writeAtomically(path, "previous"));
        std::vector<Step> reached;
        // Returning 0 lets a step go ahead and any other value refuses it with that error. The
        // hook is set after "previous" is written, so that first write is undisturbed.
        files.setFault([&](Step step, const std::filesystem::path&) {
            reached.push_back(step);
            return step == c.step ? c.error : 0;
        });
        EXPECT_FALSE(files.writeAtomically(path, std::string(10000, 'n'))) << static_cast<int>(c.step);
        // With a refused sync, for example, the last recorded step must be sync: a rename after it
        // would put unsynced data in place of the target.
        EXPECT_EQ(reached.back(), c.step) << "no step runs after the refused one";
        EXPECT_EQ(readFile(path), "previous");
        EXPECT_EQ(entriesIn(folder.path()), 1u) << "the temporary file is removed";

        // The hook refers to variables of this loop pass, so it is taken out before they go. The
        // write that follows shows that a failure does not block later ones.
        files.setFault(nullptr);
        EXPECT_TRUE(files.writeAtomically(path, "next"));
        EXPECT_EQ(readFile(path), "next");
    }

    testing::TemporaryFolder folder;
    PosixFileSystem files(folder.path());
    // Only these two steps are refused, so the write of "a" below succeeds with the hook still in
    // place.
    files.setFault(
        [](Step step, const std::filesystem::path&) { return step == Step::createFolders || step == Step::moveAside ? EROFS : 0; });
    EXPECT_FALSE(files.createFolders(folder.path() / "new"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "new"));
    ASSERT_TRUE(files.writeAtomically(folder.path() / "a", "a"));
    EXPECT_FALSE(files.moveAside(folder.path() / "a", folder.path() / "b"));
    EXPECT_EQ(readFile(folder.path() / "a"), "a");
}

TEST(posix_file_system, write_into_missing_folder_fails_cleanly)
{
    testing::TemporaryFolder folder;
    PosixFileSystem files(folder.path());
    // A write does not create missing parent folders; the caller has to call createFolders first.
    EXPECT_FALSE(files.writeAtomically(folder.path() / "missing" / "doc.json", "data"));
    EXPECT_TRUE(files.createFolders(folder.path() / "missing" / "deeper"));
    // Repeated on purpose: folders that already exist count as success.
    EXPECT_TRUE(files.createFolders(folder.path() / "missing" / "deeper"));
    EXPECT_TRUE(files.writeAtomically(folder.path() / "missing" / "doc.json", "data"));
}

TEST(posix_file_system, read_reports_missing_files_and_folders_as_absent)
{
    testing::TemporaryFolder folder;
    PosixFileSystem files(folder.path());
    EXPECT_FALSE(files.read(folder.path() / "nothing"));
    EXPECT_FALSE(files.read(folder.path()));
    EXPECT_FALSE(files.exists(folder.path() / "nothing"));
    // The folder given to the constructor is the base from which this path is built.
    EXPECT_EQ(files.applicationSupportFolder(), folder.path() / "Library" / "Application Support");
}

TEST(posix_file_system, a_link_to_a_file_stays_a_link_and_a_dangling_one_is_never_written_through)
{
    testing::TemporaryFolder folder;
    PosixFileSystem files(folder.path());
    std::filesystem::create_directories(folder.path() / "dotfiles");
    const auto target = folder.path() / "dotfiles" / "settings.json";
    testing::writeFile(target, "old");
    const auto link = folder.path() / "settings.json";
    std::filesystem::create_symlink(target, link);

    // The write follows the link to its target, so the folder searched for leftovers is the
    // target's, not the link's.
    ASSERT_TRUE(files.writeAtomically(link, "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(entriesIn(folder.path() / "dotfiles"), 1u) << "no temporary left beside the target";

    const auto dangling = folder.path() / "copy.json";
    const auto elsewhere = folder.path() / "dotfiles" / "not-there.json";
    std::filesystem::create_symlink(elsewhere, dangling);
    // With no file behind the link, the link itself is replaced by a regular file and nothing
    // appears at the place it pointed to.
    ASSERT_TRUE(files.writeAtomically(dangling, "copy"));
    EXPECT_FALSE(std::filesystem::is_symlink(dangling));
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

TEST(posix_file_system, bounded_reads_and_moving_aside)
{
    testing::TemporaryFolder folder;
    PosixFileSystem files(folder.path());
    const auto path = folder.path() / "big";
    testing::writeFile(path, std::string(200000, 'x'));
    EXPECT_EQ(files.read(path, 200000)->size(), 200000u);
    // The limit is inclusive: 200000 bytes fit a limit of 200000, while 199999 gives no result at
    // all rather than a shortened one.
    EXPECT_FALSE(files.read(path, 199999));
    EXPECT_FALSE(files.read(folder.path(), 10));

    const auto aside = folder.path() / "aside";
    testing::writeFile(aside, "taken");
    EXPECT_FALSE(files.moveAside(path, aside)) << "never replaces";
    EXPECT_EQ(readFile(aside), "taken");
    std::filesystem::create_directories(folder.path() / "a folder");
    // The same call moves folders as well as files, provided the destination is free.
    EXPECT_TRUE(files.moveAside(folder.path() / "a folder", folder.path() / "moved"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "moved"));
}

}  // namespace
}  // namespace lilanbao
