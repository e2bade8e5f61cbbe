// Swapping a staged bundle in: the new program confirms and the old bundle goes, or it does not
// start and the old bundle comes back byte-identical and starts again; and wherever the
// installing process dies, one complete bundle stays at the install path.
#include "platform/posix/posix_bundles.h"
#include "support/temporary_folder.h"
#include "support/update_site.h"
#include "updates/bundle_archive.h"
#include "updates/bundle_installer.h"
#include "updates/bundle_staging.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace lilanbao::updates {
namespace {

// script() uses the value as an index into its array of names, so the enumerators and those names
// must keep the same order. A value added or moved in one place alone starts the helper with
// another behaviour than the test asked for.
enum class Behaviour { confirms, fails, damagesPreviousAndHangs, confirmsAndHangsWhileRemoving };

// The program at one version: a script that starts the helper, which confirms its start with the
// program's own code (see update_start_helper.cpp).
std::filesystem::path script(const std::filesystem::path& folder, const std::string& version, Behaviour behaviour,
                             const BundleInstaller& installer)
{
    // Single quotes keep spaces and other special characters in a path away from the shell. The
    // path itself must contain no single quote, since that would end the quoting.
    const auto quoted = [](const std::filesystem::path& path) { return "'" + path.string() + "'"; };
    static const char* const names[] = {"confirms", "fails", "damagesPreviousAndHangs", "confirmsAndHangsWhileRemoving"};
    // With exec the helper takes over the shell's process, so the process id of the started script
    // is the helper's own. Signals and waitpid then reach the helper and not a shell waiting in
    // between.
    std::string text = "#!/bin/sh\nexec " + quoted(LILANBAO_UPDATE_START_HELPER) + " " + quoted(installer.bundle()) + " " + version + " "
        + names[static_cast<int>(behaviour)] + "\n";
    // The version is part of the file name because the scripts of all versions share one folder;
    // the script for 1.0.1 must not overwrite the one for 1.0.0.
    const auto path = folder / ("program-" + version);
    testing::writeFile(path, text);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// Counts newline characters, so a line still being written counts only once its newline is there:
// "a\nb" gives 1.
int lines(const std::filesystem::path& file)
{
    const std::string text = testing::readFile(file);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// What lies beside the bundle under its hidden names (".<name>.…").
std::set<std::string> beside(const std::filesystem::path& bundle)
{
    std::set<std::string> names;
    // For 理栏宝.app the prefix is ".理栏宝.app.", which leaves out the bundle itself and the "started"
    // and "ran-…" files in the same folder. The result holds bare names, so callers must join them
    // to the parent folder again.
    const std::string prefix = "." + bundle.filename().string() + ".";
    for (const auto& entry : std::filesystem::directory_iterator(bundle.parent_path()))
        if (entry.path().filename().string().starts_with(prefix))
            names.insert(entry.path().filename().string());
    return names;
}

// The marker is an ordinary file that the system would delete without complaint. It only has an
// effect where a remove operation asks this function first, and deleting the marker unlocks the
// folder.
bool locked(const std::filesystem::path& folder)
{
    return std::filesystem::exists(folder / "Contents" / "locked");
}

// An installed 1.0.0 and an archive of 1.0.1 whose program behaves as asked.
struct Swap {
    explicit Swap(Behaviour newVersion, InstallOperations operations = {})
        : installer(bundles, bundle(), std::move(operations))
    {
        // The installed version confirms in every test, so a rollback has a working program to
        // return to. script() asks the installer for the bundle path, so the installer must be
        // constructed by now.
        testing::writeBundle(bundle(), "1.0.0", "100", "https://x/appcast.xml", "k",
                             script(folder.path(), "1.0.0", Behaviour::confirms, installer));
        archive = archiveOf("1.0.1", "101", newVersion);
        // Taken before anything is staged, as the reference for "unchanged". Changes a test makes
        // to the installed bundle afterwards are not in it.
        before = testing::treeSnapshot(bundle());
    }

    // An archive of another version.
    std::string archiveOf(const std::string& shortVersion, const std::string& version, Behaviour behaviour) const
    {
        // This folder lasts only for the call, which is enough because the archive is returned as
        // bytes in a string. The script goes into the folder of the Swap instead, which lives as
        // long as the test.
        testing::TemporaryFolder build;
        testing::writeBundle(build.path() / "New.app", shortVersion, version, "https://x/appcast.xml", "k",
                             script(folder.path(), shortVersion, behaviour, installer));
        return *archiveBundle(build.path() / "New.app");
    }

    std::filesystem::path bundle() const { return folder.path() / "Applications" / "理栏宝.app"; }
    // The counter files lie next to the bundle and not inside it, so exchanging or removing
    // bundles does not lose the counts.
    int runs(const std::string& version) const { return lines(bundle().parent_path() / ("ran-" + version)); }
    bool ran(const std::string& version) const
    {
        // The program runs in another process, so its line may appear late. The wait is at most
        // 100 times 50 ms, five seconds, and the count is read once more after it.
        for (int i = 0; i < 100 && runs(version) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return runs(version) > 0;
    }
    // Every program that started has done its start-up work.
    bool settled() const
    {
        // Compares the starts noted in "started" with the finished runs of both versions, for at
        // most 400 times 50 ms, 20 seconds. Only 1.0.0 and 1.0.1 are added up, so this does not
        // suit a test with further versions. Before any start it is true at once, as 0 equals 0 +
        // 0.
        for (int i = 0; i < 400; ++i) {
            if (lines(bundle().parent_path() / "started") == runs("1.0.0") + runs("1.0.1"))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Must stay the first member: members are constructed in the order of declaration, and the
    // initializer of installer calls bundle(), which reads folder.
    testing::TemporaryFolder folder;
    std::shared_ptr<PosixBundles> bundles = std::make_shared<PosixBundles>();
    BundleInstaller installer;
    std::string archive;
    std::map<std::string, std::string> before;
};

// The check matters because waitpid takes 0 and negative values as "any child of a group" or "any
// child". For a real process this blocks until it exits, so it suits only programs that end on
// their own.
void reap(pid_t pid)
{
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
}

TEST(bundle_installer, a_new_version_that_starts_replaces_the_old_one)
{
    Swap swap(Behaviour::confirms);
    const BundleInstaller& installer = swap.installer;
    ASSERT_EQ(stageUpdate(installer, swap.archive, "101"), std::nullopt);
    EXPECT_EQ(testing::treeSnapshot(swap.bundle()), swap.before) << "staging leaves the installed bundle alone";
    const auto outcome = installer.installAndRelaunch({}, 10);
    // Waiting for the program to exit comes before the checks, so that its removal of the old
    // bundle is over when beside() looks.
    reap(outcome.relaunched);
    EXPECT_TRUE(outcome.installed) << outcome.error;
    EXPECT_EQ(swap.bundles->open(swap.bundle())->infoText("CFBundleShortVersionString"), "1.0.1");
    EXPECT_TRUE(swap.ran("1.0.1"));
    EXPECT_EQ(beside(swap.bundle()), std::set<std::string>{}) << "the new program removed the old bundle";
}

TEST(bundle_installer, a_new_version_that_does_not_start_is_rolled_back_and_the_old_one_starts)
{
    Swap swap(Behaviour::fails);
    const BundleInstaller& installer = swap.installer;
    ASSERT_EQ(stageUpdate(installer, swap.archive, "101"), std::nullopt);
    const auto outcome = installer.installAndRelaunch({}, 10);
    EXPECT_FALSE(outcome.installed);
    EXPECT_FALSE(outcome.error.empty());
    reap(outcome.relaunched);
    // Without this check, a new version that was never launched at all would pass as a rollback
    // too.
    EXPECT_TRUE(swap.ran("1.0.1")) << "the new one was tried";
    EXPECT_TRUE(swap.ran("1.0.0")) << "the old one started again";
    EXPECT_EQ(testing::treeSnapshot(swap.bundle()), swap.before);
    EXPECT_EQ(beside(swap.bundle()), std::set<std::string>{});
}

TEST(bundle_installer, a_replaced_bundle_that_cannot_be_removed_never_blocks_a_later_update)
{
    // A file in the installed bundle that the person's account cannot delete (locked, or owned
    // by root): neither the installer nor the program can remove that bundle once it is replaced.
    InstallOperations operations;
    // The lock is checked before anything is deleted, so a locked bundle stays whole instead of
    // losing some of its files.
    operations.remove = [](const std::filesystem::path& folder) { return !locked(folder) && removeFolder(folder); };
    // Swap takes its own copy of the operations, which leaves operations.remove usable for the
    // confirmStarted call at the end.
    Swap swap(Behaviour::confirms, operations);
    const BundleInstaller& installer = swap.installer;
    // Written into the installed 1.0.0, so the marker travels with that bundle when it is
    // exchanged and given a hidden name.
    testing::writeFile(swap.bundle() / "Contents" / "locked", "");

    // One release would only show that a leftover is tolerated when it arises. The second and
    // third installs begin with the locked 1.0.0 already lying beside the bundle.
    const struct {
        const char* shortVersion;
        const char* version;
    } releases[] = {{"1.0.1", "101"}, {"1.0.2", "102"}, {"1.0.3", "103"}};
    for (const auto& release : releases) {
        ASSERT_EQ(stageUpdate(installer, swap.archiveOf(release.shortVersion, release.version, Behaviour::confirms), release.version),
                  std::nullopt)
            << release.shortVersion;
        const auto outcome = installer.installAndRelaunch({}, 10);
        reap(outcome.relaunched);
        EXPECT_TRUE(outcome.installed) << release.shortVersion << ": " << outcome.error;
        EXPECT_EQ(outcome.error, "") << release.shortVersion << ": confirmed in time, never stopped";
        EXPECT_EQ(swap.bundles->open(swap.bundle())->infoText("CFBundleShortVersionString"), std::string(release.shortVersion));
        EXPECT_TRUE(swap.ran(release.shortVersion)) << release.shortVersion;
        // The count stays at one in each round: 1.0.0 carries the marker and remains, while the
        // replaced 1.0.1 and 1.0.2 have none and must be gone.
        const auto left = beside(swap.bundle());
        EXPECT_EQ(left.size(), 1u) << release.shortVersion << ": only the bundle that cannot go";
        for (const auto& name : left)
            EXPECT_TRUE(locked(swap.bundle().parent_path() / name)) << release.shortVersion << ": " << name;
    }

    // Once the file can go, the next start removes what was left.
    for (const auto& name : beside(swap.bundle()))
        std::filesystem::remove(swap.bundle().parent_path() / name / "Contents" / "locked");
    // Called in the test's own process in place of a program start. It gets the same remove
    // operation, which now agrees because the markers were deleted just before.
    BundleInstaller::confirmStarted(swap.bundle(), std::nullopt, operations.remove);
    EXPECT_EQ(beside(swap.bundle()), std::set<std::string>{});
}

TEST(bundle_installer, an_install_that_did_not_happen_is_recorded_before_a_program_starts_again)
{
    // The program that starts next reads the record, so it must be written before that program
    // starts.
    const struct {
        const char* name;
        Behaviour newVersion;
        // An install exchanges once to swap and a second time to undo it. With 0 the swap itself
        // fails and 1.0.0 stays; with 2 both work and 1.0.0 returns; with 1 only the undo fails,
        // so 1.0.1 stays.
        int exchangesThatWork;  // then every exchange fails, as on a file system without one
        InstallFailure failure;
        const char* installed;  // the version at the install path in the end
    } cases[] = {
        {"a file system that cannot swap two folders", Behaviour::confirms, 0, InstallFailure::notSwapped, "1.0.0"},
        {"a new version that does not start", Behaviour::fails, 2, InstallFailure::didNotStart, "1.0.0"},
        {"the old version cannot be put back", Behaviour::fails, 1, InstallFailure::notPutBack, "1.0.1"},
    };
    for (const auto& c : cases) {
        // Shared because copying a std::function copies its captures: a plain int would be counted
        // separately in each copy.
        auto exchanges = std::make_shared<int>(0);
        InstallOperations operations;
        operations.exchange = [exchanges, works = c.exchangesThatWork](const std::filesystem::path& a, const std::filesystem::path& b) {
            // The counter rises with every call, even a refused one. With works at 1, the first
            // call sees 0 and really exchanges, the second sees 1 and returns false without
            // touching the disk.
            return (*exchanges)++ < works && exchangeEntries(a, b);
        };
        Swap swap(c.newVersion, operations);
        ASSERT_EQ(stageUpdate(swap.installer, swap.archive, "101"), std::nullopt) << c.name;
        std::vector<BundleInstaller::Outcome> recorded;
        int startedBeforeRecord = -1;
        swap.installer.setFailureRecorder([&](const BundleInstaller::Outcome& outcome) {
            recorded.push_back(outcome);
            // The failed new version may have added its own line already, so the number at this
            // moment is kept and the later check is relative to it.
            startedBeforeRecord = lines(swap.bundle().parent_path() / "started");
        });
        const auto outcome = swap.installer.installAndRelaunch({}, 3);
        reap(outcome.relaunched);
        EXPECT_FALSE(outcome.installed) << c.name;
        EXPECT_EQ(outcome.failure, c.failure) << c.name;
        ASSERT_EQ(recorded.size(), 1u) << c.name;
        EXPECT_EQ(recorded.front().failure, c.failure) << c.name;
        EXPECT_EQ(recorded.front().version, "101") << c.name;
        EXPECT_EQ(recorded.front().shortVersion, "1.0.1") << c.name;
        // The program started again writes its line from another process; counting before it has
        // settled could miss it.
        EXPECT_TRUE(swap.settled()) << c.name;
        EXPECT_EQ(lines(swap.bundle().parent_path() / "started"), startedBeforeRecord + 1)
            << c.name << ": exactly one program started after the record, the one started again";
        EXPECT_EQ(swap.bundles->open(swap.bundle())->infoText("CFBundleShortVersionString"), std::string(c.installed)) << c.name;
    }

    // An install that happened records nothing.
    Swap swap(Behaviour::confirms);
    ASSERT_EQ(stageUpdate(swap.installer, swap.archive, "101"), std::nullopt);
    int records = 0;
    swap.installer.setFailureRecorder([&](const BundleInstaller::Outcome&) { ++records; });
    const auto outcome = swap.installer.installAndRelaunch({}, 10);
    reap(outcome.relaunched);
    EXPECT_TRUE(outcome.installed) << outcome.error;
    EXPECT_EQ(outcome.failure, std::nullopt);
    EXPECT_EQ(records, 0);
}

TEST(bundle_installer, a_staged_bundle_must_be_the_announced_version_with_an_executable)
{
    Swap swap(Behaviour::confirms);
    const BundleInstaller& installer = swap.installer;
    // stageUpdate returns nothing on success and a value on refusal, so EXPECT_TRUE here means
    // that the archive was refused.
    EXPECT_TRUE(stageUpdate(installer, swap.archive, "102")) << "another version than announced";
    EXPECT_FALSE(installer.hasStaged());

    testing::TemporaryFolder build;
    testing::writeBundle(build.path() / "New.app", "1.0.1", "101", "https://x/appcast.xml", "k");
    // Version 101 matches the announcement this time, which leaves the missing executable as the
    // reason for the refusal.
    std::filesystem::remove(build.path() / "New.app/Contents/MacOS/lilanbao");
    EXPECT_TRUE(stageUpdate(installer, *archiveBundle(build.path() / "New.app"), "101")) << "no executable";
    EXPECT_FALSE(installer.hasStaged());
    EXPECT_EQ(testing::treeSnapshot(swap.bundle()), swap.before);
}

// Starts the bundle's program as a person would and waits until it has done its start-up work;
// whether it did.
bool startsAgain(const Swap& swap, const std::string& version)
{
    // The version may have run earlier in the same case, so only a count above this one proves a
    // new start.
    const int before = swap.runs(version);
    const std::string executable = (swap.bundle() / "Contents" / "MacOS" / "lilanbao").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool started = false;
    // Waits up to 200 times 50 ms, ten seconds. The program is then killed and collected either
    // way, because some behaviours hang and would never exit.
    for (int i = 0; i < 200 && !started; ++i) {
        started = swap.runs(version) > before;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return started;
}

TEST(bundle_installer, wherever_the_installer_dies_one_complete_bundle_stays_and_the_next_start_finishes_the_install)
{
    using Step = BundleInstaller::Step;
    // Differs from the 0 of an install that ran to its end, so the parent can tell from the exit
    // status whether the step was reached.
    constexpr int died = 42;
    const struct {
        const char* name;
        std::optional<Step> diesBefore;  // the step the installing process dies at, if any
        Behaviour newVersion;
        // Follows the exchange: deaths before it leave 1.0.0, deaths from launchNew up to
        // restorePrevious leave 1.0.1, and later ones leave 1.0.0 again. Where the new version
        // damaged the old bundle, 1.0.1 stays although it hangs, as it is the only complete one.
        const char* installed;  // the version at the install path in the end
    } cases[] = {
        {"dies before anything", Step::removeLeftovers, Behaviour::confirms, "1.0.0"},
        {"dies before the staged bundle is set aside", Step::stageAsPrevious, Behaviour::confirms, "1.0.0"},
        {"dies before the exchange", Step::exchange, Behaviour::confirms, "1.0.0"},
        {"dies before the new version starts", Step::launchNew, Behaviour::confirms, "1.0.1"},
        {"dies while the new version starts", Step::awaitConfirmation, Behaviour::confirms, "1.0.1"},
        {"dies before stopping a new version that did not confirm", Step::stopNew, Behaviour::fails, "1.0.1"},
        {"dies before the exchange is undone", Step::restorePrevious, Behaviour::fails, "1.0.1"},
        {"dies before the new bundle is set aside", Step::discardReplaced, Behaviour::fails, "1.0.0"},
        {"dies halfway through removing the new bundle", Step::removeDiscarded, Behaviour::fails, "1.0.0"},
        {"dies before the old version starts again", Step::launchOld, Behaviour::fails, "1.0.0"},
        {"lives; the new version confirms", std::nullopt, Behaviour::confirms, "1.0.1"},
        {"lives; the new version fails", std::nullopt, Behaviour::fails, "1.0.0"},
        {"lives; the new version removes part of the old bundle and hangs", std::nullopt, Behaviour::damagesPreviousAndHangs, "1.0.1"},
        {"lives; the new version confirms and hangs while removing the old bundle", std::nullopt, Behaviour::confirmsAndHangsWhileRemoving,
         "1.0.1"},
    };
    for (const auto& c : cases) {
        Swap swap(c.newVersion);
        const BundleInstaller& installer = swap.installer;
        ASSERT_EQ(stageUpdate(installer, swap.archive, "101"), std::nullopt) << c.name;
        // The new version's files are recorded while they are still staged, for comparison with
        // the install path wherever 1.0.1 is expected there.
        const auto newTree = testing::treeSnapshot(installer.stagingFolder());
        // The child's memory is lost when it ends, so the process id comes back through a file. No
        // file means that the child died on the way.
        const auto relaunchedFile = swap.folder.path() / "relaunched";
        const auto startedBefore = lines(swap.bundle().parent_path() / "started");

        // The installing process, in a child that ends at the step as a crash would.
        const pid_t installing = ::fork();
        ASSERT_GE(installing, 0);
        // The child leaves only through _exit. Returning normally would run the remaining cases a
        // second time and destroy its copy of swap, whose folder the parent still uses.
        if (installing == 0) {
            swap.installer.setStepObserver([&](Step step) {
                // An empty diesBefore equals no step, so in the cases that live the observer
                // always returns here.
                if (step != c.diesBefore)
                    return;
                // Dying while the new version starts: it has begun, so waiting for every program
                // started to settle also waits for it (else a slow one could start afterwards).
                for (int i = 0; step == Step::awaitConfirmation && i < 400; ++i) {
                    if (lines(swap.bundle().parent_path() / "started") > startedBefore)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                if (step == Step::removeDiscarded)  // halfway through: part of it is gone already
                    for (const auto& name : beside(swap.bundle()))
                        std::filesystem::remove_all(swap.bundle().parent_path() / name / "Contents" / "MacOS");
                ::_exit(died);
            });
            const auto outcome = installer.installAndRelaunch({}, 3);
            testing::writeFile(relaunchedFile, std::to_string(outcome.relaunched));
            ::_exit(0);
        }
        int status = 0;
        // Collects the installing process alone. The programs it launched are not children of this
        // process and cannot be waited for, which is why settled() polls their files.
        ASSERT_EQ(::waitpid(installing, &status, 0), installing) << c.name;
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_TRUE(swap.settled()) << c.name << ": every program started did its start-up work";
        if (std::filesystem::exists(relaunchedFile))
            if (const pid_t relaunched = std::stoi(testing::readFile(relaunchedFile)); relaunched > 0)
                ::kill(relaunched, SIGKILL);  // a program that hangs
        // Without the intended death the checks below would say nothing about this step, so the
        // case is reported and skipped while the others still run.
        if (WEXITSTATUS(status) != (c.diesBefore ? died : 0)) {
            ADD_FAILURE() << c.name << ": the step was never reached";
            continue;
        }

        // The next start finishes or undoes what was interrupted.
        BundleInstaller::confirmStarted(swap.bundle());
        EXPECT_EQ(testing::treeSnapshot(swap.bundle()), std::string(c.installed) == "1.0.1" ? newTree : swap.before)
            << c.name << ": one complete bundle, " << c.installed;
        EXPECT_EQ(beside(swap.bundle()), std::set<std::string>{}) << c.name << ": nothing left beside the bundle";
        EXPECT_TRUE(startsAgain(swap, c.installed)) << c.name;
    }
}

TEST(bundle_installer, the_enclosing_bundle_of_an_executable)
{
    EXPECT_EQ(enclosingBundle("/Applications/理栏宝.app/Contents/MacOS/lilanbao"), std::filesystem::path("/Applications/理栏宝.app"));
    EXPECT_EQ(enclosingBundle("/work/build/src/lilanbao"), std::nullopt);
    // The folder layout alone is not enough: Foo has Contents/MacOS but no .app extension.
    EXPECT_EQ(enclosingBundle("/x/Foo/Contents/MacOS/lilanbao"), std::nullopt);
}

}  // namespace
}  // namespace lilanbao::updates
