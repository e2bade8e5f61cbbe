// The organizer's side of the update helper: the real helper does the work, and a helper that
// crashes, stays silent, speaks another version or sends nonsense is killed and reported, while
// this process runs on.
#include "support/temporary_folder.h"
#include "support/update_site.h"
#include "updates/helper_protocol.h"
#include "updates/update_helper.h"
#include "updates/updater.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace lilanbao::updates {
namespace {

namespace protocol = helper_protocol;
using Clock = std::chrono::steady_clock;

bool processExists(pid_t pid)
{
    // Signal 0 sends nothing and only asks whether the pid is there. A child that has ended but
    // was not waited for still has its pid, so false here means reaped as well as dead.
    return ::kill(pid, 0) == 0;
}

// A stand-in helper: a shell script that sends `bytes` and then does what `then` says.
std::filesystem::path fakeHelper(const testing::TemporaryFolder& folder, const std::string& name, const std::string& bytes,
                                 const std::string& then)
{
    // The bytes go through a file and cat, as they can hold zero bytes, which shell text cannot
    // carry.
    const auto sent = folder.path() / (name + ".bytes");
    testing::writeFile(sent, bytes);
    const auto script = folder.path() / name;
    testing::writeFile(script, "#!/bin/sh\ncat '" + sent.string() + "'\n" + then + "\n");
    ::chmod(script.c_str(), 0755);
    return script;
}

FeedCheck check(const testing::UpdateSite& site)
{
    return FeedCheck{site.url("appcast.xml"), site.key().publicKey, "100", "14", std::nullopt};
}

TEST(update_helper, the_real_helper_checks_the_feed_and_ends)
{
    testing::UpdateSite site;
    testing::TemporaryFolder build;
    site.putFeed({site.putArchive("a.tar", "archive bytes", "101", "1.0.1")});
    UpdateHelper helper({testing::updateHelper(), {site.certificateAuthority()}});
    EXPECT_EQ(helper.problem(), std::nullopt);
    const FeedOutcome outcome = helper.checkFeed(check(site), {});
    // Both levels are asserted before they are read through; after a failed EXPECT the test would
    // run on into an empty value.
    ASSERT_TRUE(outcome.choice) << outcome.detail;
    ASSERT_TRUE(outcome.choice->update);
    EXPECT_EQ(outcome.choice->update->shortVersion, "1.0.1");
    EXPECT_TRUE(helper.running().empty()) << "the helper ended with its work";

    // Without the site's authority the helper refuses the connection, as the program's does.
    UpdateHelper untrusting({testing::updateHelper()});
    EXPECT_EQ(untrusting.checkFeed(check(site), {}).errorCode, errors::feedFailed);
}

TEST(update_helper, a_helper_that_misbehaves_is_ended_and_reported)
{
    testing::TemporaryFolder folder;
    const std::string hello = protocol::encode(protocol::Report(protocol::Hello{}));
    const std::string alive = protocol::encode(protocol::Report(protocol::Alive{}));
    // A message is four length bytes, highest first, then the body: 00 00 00 03 and "abc" is a
    // body of three. The strings with such bytes give their size (7 and 4), as a zero byte would
    // otherwise end the text early. alive.substr(0, 6) is the length and two bytes of the body.
    const struct {
        const char* name;
        std::string bytes;
        // $$ is the shell's own pid, so the helper process itself dies of the signal. exec puts
        // sleep in the shell's place under the same pid, so killing the helper leaves no child
        // behind that still holds its output open.
        std::string then;
        const char* detail;  // a part of what the failure says
        // False for the case whose answer is a finished download: it is wrong for a check but a
        // proper reply to download().
        bool failsDownloads = true;
    } cases[] = {
        {"crashes at once", "", "kill -SEGV $$", "signal 11"},
        {"crashes after its hello", hello + alive, "kill -SEGV $$", "signal 11"},
        {"exits without an answer", hello, "exit 3", "status 3"},
        {"never says anything", "", "exec sleep 60", "stopped answering"},
        {"stops answering mid-work", hello + alive, "exec sleep 60", "stopped answering"},
        {"sends half a message", hello + alive.substr(0, 6), "exec sleep 60", "stopped answering"},
        {"speaks another version", protocol::encode(protocol::Report(protocol::Hello{2})), "exec sleep 60", "protocol 2"},
        {"does not say hello first", alive, "exec sleep 60", "hello"},
        {"announces four gigabytes", hello + std::string("\xff\xff\xff\xff", 4), "exec sleep 60", "length"},
        {"sends no JSON",
         hello
             + std::string("\x00\x00\x00\x03"
                           "abc",
                           7),
         "exec sleep 60", "does not read"},
        {"answers a check with a download's outcome", hello + protocol::encode(protocol::Report(DownloadOutcome{true, false, 0, ""})),
         "exec sleep 60", "something else", false},
    };
    testing::UpdateSite site;
    for (const auto& c : cases) {
        // Each case writes the same two files again, which works because the helper of the case
        // before has ended by then.
        UpdateHelper helper({fakeHelper(folder, "helper", c.bytes, c.then), {}, 0.5});
        const auto started = Clock::now();
        const FeedOutcome outcome = helper.checkFeed(check(site), {});
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(10)) << c.name;
        EXPECT_FALSE(outcome.choice) << c.name;
        EXPECT_EQ(outcome.errorCode, errors::helperFailed) << c.name;
        EXPECT_NE(outcome.detail.find(c.detail), std::string::npos) << c.name << ": " << outcome.detail;
        EXPECT_TRUE(helper.running().empty()) << c.name;

        if (!c.failsDownloads)
            continue;
        const DownloadOutcome download = helper.download({{}, "k", folder.path() / "A.app"}, {});
        EXPECT_FALSE(download.staged) << c.name;
        EXPECT_FALSE(download.cancelled) << c.name;
        EXPECT_EQ(download.errorCode, errors::helperFailed) << c.name;
    }
}

TEST(update_helper, a_missing_helper_is_a_problem_before_any_work)
{
    testing::TemporaryFolder folder;
    testing::writeFile(folder.path() / "not-runnable", "#!/bin/sh\n");
    // Nothing there, a file without the execute bit, and a folder. The folder needs its own case
    // because folders normally carry the execute bit, so a look at permissions alone would accept
    // it.
    for (const auto& path : {folder.path() / "absent", folder.path() / "not-runnable", folder.path()}) {
        UpdateHelper helper({path});
        EXPECT_TRUE(helper.problem()) << path;
        EXPECT_EQ(helper.checkFeed(FeedCheck{}, {}).errorCode, errors::helperFailed) << path;
    }
}

// Quitting ends every helper at once, whatever it is doing, and nothing is started after.
TEST(update_helper, cancelling_all_kills_every_helper_and_refuses_new_work)
{
    testing::TemporaryFolder folder;
    const std::string hello = protocol::encode(protocol::Report(protocol::Hello{}));
    // Alive as far as the organizer can tell, and deaf to `cancel`: only a kill ends it.
    UpdateHelper helper(
        {fakeHelper(folder, "busy", hello, "while true; do cat '" + (folder.path() / "alive.bytes").string() + "'; sleep 0.2; done")});
    // The script reads this file in its loop, so it must be written before checkFeed is called
    // below.
    testing::writeFile(folder.path() / "alive.bytes", protocol::encode(protocol::Report(protocol::Alive{})));
    testing::UpdateSite site;
    std::optional<FeedOutcome> outcome;
    // checkFeed blocks until the helper is done, so it runs on a thread of its own. The outcome is
    // written there and read here only after join().
    std::thread checking([&] { outcome = helper.checkFeed(check(site), {}); });
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (helper.running().empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(helper.running().size(), 1u);
    // Noted before cancelling, since a helper that has ended is no longer in running().
    const pid_t pid = *helper.running().begin();
    const auto cancelled = Clock::now();
    helper.cancelAll();
    checking.join();
    EXPECT_LT(Clock::now() - cancelled, std::chrono::seconds(3));
    EXPECT_FALSE(processExists(pid)) << "killed and reaped";
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->detail, "cancelled");
    EXPECT_TRUE(helper.download({}, {}).cancelled) << "no helper starts after";
}

// The person's 取消 reaches the real helper, which ends its transfer and says so.
TEST(update_helper, a_cancelled_download_ends_in_the_helper)
{
    testing::UpdateSite site;
    testing::TemporaryFolder folder;
    AppcastItem item = site.putArchive("slow.tar", std::string(64 * 1024, 'x'), "101", "1.0.1");
    site.trickle("slow.tar", 0.5);
    UpdateHelper helper({testing::updateHelper(), {site.certificateAuthority()}});
    std::atomic<bool> cancel = false;
    int progress = 0;
    DownloadEvents events;
    // Cancelling at the second report means the transfer is under way by then. The flag is set
    // here and handed over through events.cancelled, so both callbacks refer to locals that must
    // outlive the download call.
    events.progress = [&](std::uint64_t, std::uint64_t) {
        if (++progress == 2)
            cancel = true;
    };
    events.cancelled = [&] { return cancel.load(); };
    const auto started = Clock::now();
    const DownloadOutcome outcome = helper.download({item, site.key().publicKey, folder.path() / "理栏宝.app"}, events);
    EXPECT_TRUE(outcome.cancelled) << outcome.detail;
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(15));
    // The name is the target's with a dot before and .update after it; a cancelled download must
    // not leave it beside the target.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / ".理栏宝.app.update"));
}

// An organizer that dies (SIGKILL, a crash) closes its end of the pair: the helper, in the middle
// of a check that would take it 15 s, ends at once rather than running on alone.
TEST(update_helper, the_helper_ends_when_the_organizer_is_gone)
{
    testing::UpdateSite site;
    int sockets[2];
    // With SOCK_CLOEXEC the helper keeps just the copies that dup2 makes on its standard input and
    // output. Had it also inherited sockets[0], the connection would stay open after this process
    // closes its end, and the helper would not see the end.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], STDOUT_FILENO);
    const std::string executable = testing::updateHelper().string();
    char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    pid_t helper = 0;
    // posix_spawn returns the error number itself, so 0 is success.
    ASSERT_EQ(::posix_spawn(&helper, executable.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sockets[1]);
    FeedCheck silent = check(site);
    silent.url = site.silentURL("appcast.xml");
    const std::string request = protocol::encode(protocol::Request(protocol::Hello{})) + protocol::encode(protocol::CheckFeed{silent, {}});
    // MSG_NOSIGNAL turns a helper that is already gone into a failed send; without it SIGPIPE
    // would end the whole test program.
    ASSERT_EQ(::send(sockets[0], request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Closing the socket before the helper has connected would test its start and not the middle
    // of a check.
    while (site.silentConnections() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GT(site.silentConnections(), 0) << "the helper is on the network";

    const auto gone = Clock::now();
    ::close(sockets[0]);
    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(helper, &status, WNOHANG)) == 0 && Clock::now() - gone < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // waited stays 0 if the time ran out. The child is then killed and reaped so that it does not
    // outlive the test, and both expectations below fail, as its status is that of a signal.
    if (waited != helper) {
        ::kill(helper, SIGKILL);
        ::waitpid(helper, &status, 0);
    }
    EXPECT_EQ(waited, helper) << "the helper ended within seconds";
    EXPECT_TRUE(WIFEXITED(status)) << "it ended by itself";
}

}  // namespace
}  // namespace lilanbao::updates
