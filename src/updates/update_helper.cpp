/*
 * Runs each feed check and each download in a child process of its own and turns what that child
 * reports into an outcome. checkFeed and download each pass a request and a report handler to
 * exchange, which starts the helper on one end of a socket pair, sends hello and the request, and
 * reads reports until the handler takes one as final. Calls may run at once, since each has its
 * own child and sockets; they share only the set of live pids and the cancel flag. Once cancelAll
 * has run, further exchanges are refused.
 */
#include "updates/update_helper.h"

#include "updates/updater.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace lilanbao::updates {
namespace {

using Clock = std::chrono::steady_clock;
namespace protocol = helper_protocol;

// Owns one file descriptor, so that every return from exchange closes both socket ends. -1 means
// it holds none.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : fd_(fd)
    {
    }
    ~Descriptor() { reset(); }
    // A copy would close the same number twice, perhaps after another thread had been given it.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        // Makes a second reset harmless: exchange closes both ends early, and the destructors run
        // later all the same.
        fd_ = -1;
    }

private:
    int fd_;
};

// Writes all of `bytes`; false when the helper is gone. Never raises SIGPIPE.
bool sendAll(int socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        // A stream socket may take only part: of 100 bytes with 60 sent, the next pass sends the
        // last 40.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Turns a waitpid status into the failure text for a helper that closed its end without giving an
// outcome.
std::string describeStatus(int status)
{
    if (WIFSIGNALED(status))
        return "the update helper was ended by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status))
        return "the update helper exited with status " + std::to_string(WEXITSTATUS(status)) + " before it answered";
    return "the update helper ended before it answered";
}

}  // namespace

UpdateHelper::UpdateHelper(Options options)
    : options_(std::move(options))
{
}

UpdateHelper::~UpdateHelper()
{
    // This signals the helpers but does not wait for calls in progress. Those still use the
    // members, so they must have returned before the object is destroyed.
    cancelAll();
}

std::optional<std::string> UpdateHelper::problem() const
{
    std::error_code error;
    // A directory can pass the X_OK test too, hence the file type test. The error_code overload
    // reports a missing path as false instead of throwing.
    if (!std::filesystem::is_regular_file(options_.executable, error) || ::access(options_.executable.c_str(), X_OK) != 0)
        return "the update helper " + options_.executable.string() + " is missing or cannot be run";
    return std::nullopt;
}

std::set<pid_t> UpdateHelper::running() const
{
    const std::lock_guard lock(mutex_);
    return running_;
}

void UpdateHelper::cancelAll()
{
    // Set before the lock is taken, while exchange reads it after adding its pid under the same
    // lock. Whichever gets the lock first, a new helper is killed either here or there.
    cancelledAll_ = true;
    const std::lock_guard lock(mutex_);
    for (const pid_t helper : running_)
        ::kill(helper, SIGKILL);
}

void UpdateHelper::forget(pid_t helper)
{
    const std::lock_guard lock(mutex_);
    running_.erase(helper);
}

FeedOutcome UpdateHelper::checkFeed(const FeedCheck& check, const std::function<bool()>& cancelled)
{
    std::optional<FeedOutcome> outcome;
    const auto failure = exchange(
        protocol::CheckFeed{check, options_.settings},
        [&](const protocol::Report& report) {
            if (const auto* feed = std::get_if<FeedOutcome>(&report))
                outcome = *feed;
            // Alive keeps the exchange going. Any other report ends it, and one that is no
            // FeedOutcome leaves `outcome` empty without a failure, which gives the "something
            // else" detail below.
            return outcome.has_value() || !std::holds_alternative<protocol::Alive>(report);
        },
        cancelled);
    // A complete answer wins over a cancel that came too late, but not over a failure noted in the
    // same exchange.
    if (outcome && !failure)
        return *outcome;
    FeedOutcome failed;
    // Asked before the failure text is used, because a helper killed or told to stop by a cancel
    // also leaves a failure behind.
    if (cancelledAll_ || (cancelled && cancelled())) {
        failed.errorCode = errors::feedFailed;
        failed.detail = "cancelled";
    } else {
        failed.errorCode = errors::helperFailed;
        failed.detail = failure.value_or("the update helper answered a feed check with something else");
    }
    return failed;
}

DownloadOutcome UpdateHelper::download(const ArchiveDownload& download, const DownloadEvents& events)
{
    std::optional<DownloadOutcome> outcome;
    bool outOfTurn = false;
    const auto failure = exchange(
        protocol::Download{download, options_.settings},
        [&](const protocol::Report& report) {
            if (const auto* progress = std::get_if<protocol::Progress>(&report)) {
                if (events.progress)
                    events.progress(progress->received, progress->expected);
            } else if (std::holds_alternative<protocol::Verifying>(report)) {
                if (events.verifying)
                    events.verifying();
            } else if (const auto* done = std::get_if<DownloadOutcome>(&report)) {
                outcome = *done;
            } else if (!std::holds_alternative<protocol::Alive>(report)) {
                // Ends the exchange with no outcome, so a report that does not belong to a
                // download becomes helperFailed.
                outOfTurn = true;
            }
            return outcome.has_value() || outOfTurn;
        },
        events.cancelled);
    if (outcome && !failure)
        return *outcome;
    DownloadOutcome failed;
    if (cancelledAll_ || (events.cancelled && events.cancelled())) {
        // A cancelled download keeps errorCode 0; callers tell it apart by this flag.
        failed.cancelled = true;
    } else {
        failed.errorCode = errors::helperFailed;
        failed.detail = failure.value_or("the update helper answered a download with something else");
    }
    return failed;
}

std::optional<std::string> UpdateHelper::exchange(const protocol::Request& request,
                                                  const std::function<bool(const protocol::Report&)>& handle,
                                                  const std::function<bool()>& cancelled)
{
    if (cancelledAll_)
        return "cancelled";
    if (auto why = problem())
        return why;
    int sockets[2];
    // Close-on-exec keeps both ends out of other programs this process starts. The copies dup2
    // makes in the helper lose the flag and so survive the exec.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return std::string("no socket pair for the update helper: ") + std::strerror(errno);
    Descriptor mine(sockets[0]);
    Descriptor theirs(sockets[1]);

    // The helper's standard input and output are its end of the pair; its standard error is ours.
    // It starts with no signal blocked and every signal at its default, whatever this process set.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    // The dispositions of these two signals cannot be changed, so they are left out of the set.
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const std::string executable = options_.executable.string();
    std::vector<char*> argv{const_cast<char*>(executable.c_str()), nullptr};
    pid_t helper = 0;
    const int spawned = ::posix_spawn(&helper, executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy open, the socket would never report end of file when the helper dies.
    theirs.reset();
    // posix_spawn returns the error number itself and does not promise to set errno.
    if (spawned != 0)
        return "the update helper could not be started: " + std::string(std::strerror(spawned));
    {
        const std::lock_guard lock(mutex_);
        running_.insert(helper);
        // A cancelAll between the check above and now found nothing to kill.
        if (cancelledAll_)
            ::kill(helper, SIGKILL);
    }

    std::optional<std::string> failure;
    bool finished = false;
    // Hello goes first, then the request. A failed send does not return here: the helper still has
    // to be forgotten and reaped, so the loop runs on until its end closes.
    if (!sendAll(mine.get(), protocol::encode(protocol::Request(protocol::Hello{}))) || !sendAll(mine.get(), protocol::encode(request)))
        failure = "the update helper did not take the request";
    protocol::MessageReader reader;
    bool greeted = false;
    bool cancelSent = false;
    bool killed = false;
    auto lastHeard = Clock::now();
    const auto silence = std::chrono::duration<double>(options_.silenceSeconds);
    // Keeps the first reason and signals only once. The loop then goes on until the socket closes,
    // so a later consequence cannot replace the cause.
    const auto kill = [&](std::string why) {
        if (!failure)
            failure = std::move(why);
        if (!killed)
            ::kill(helper, SIGKILL);
        killed = true;
    };
    char buffer[64 * 1024];
    while (!finished) {
        if (cancelledAll_)
            kill("cancelled");
        // The helper is told once and gets the chance to end by itself; the silence limit still
        // holds meanwhile. cancelAll, by contrast, kills at once.
        if (!cancelSent && !killed && cancelled && cancelled()) {
            cancelSent = true;
            [[maybe_unused]] const bool told = sendAll(mine.get(), protocol::encode(protocol::Request(protocol::Cancel{})));
        }
        pollfd readable{mine.get(), POLLIN, 0};
        // Waits at most 100 ms, so a cancel is noticed soon even when the helper sends nothing.
        const int ready = ::poll(&readable, 1, 100);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            // Any received bytes restart the count. With the default of 10 seconds, about a
            // hundred empty polls in a row end the helper.
            if (!killed && Clock::now() - lastHeard > silence)
                kill("the update helper stopped answering");
            continue;
        }
        const ssize_t received = ::recv(mine.get(), buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            break;  // the helper is gone
        lastHeard = Clock::now();
        // What a killed helper had already sent is read and dropped, so it can no longer become an
        // outcome.
        if (killed)
            continue;
        if (!reader.append(std::string_view(buffer, static_cast<std::size_t>(received)))) {
            kill("the update helper sent a message of a length out of bounds");
            continue;
        }
        // One read may hold several messages or only part of one. An absent message means more
        // bytes are needed; whatever follows the final report is ignored.
        while (!finished && !killed) {
            const auto message = reader.next();
            if (!message)
                break;
            std::string error;
            const auto report = protocol::decodeReport(*message, &error);
            if (!report) {
                kill("the update helper sent a message that does not read: " + error);
            } else if (!greeted) {
                const auto* hello = std::get_if<protocol::Hello>(&*report);
                // The first message must be a hello with exactly this protocol version. It is
                // checked here and never reaches `handle`.
                if (!hello)
                    kill("the update helper did not say hello first");
                else if (hello->version != protocol::version)
                    kill("the update helper speaks protocol " + std::to_string(hello->version) + ", not "
                         + std::to_string(protocol::version));
                greeted = true;
            } else if (handle(*report)) {
                finished = true;
            }
        }
        if (reader.broken())
            kill("the update helper sent a message of a length out of bounds");
    }
    // Gives the helper end of file on its standard input, which the wait below relies on.
    mine.reset();
    // Forgotten before it is reaped: until then its pid cannot be another process's.
    forget(helper);

    // The helper ends once it has answered, or at once now that its input is closed.
    int status = 0;
    bool reaped = false;
    // Polls for about two seconds, 200 times 10 ms. waitpid gives 0 while the helper runs; an
    // error other than EINTR also ends the wait, as there is then no child to collect.
    for (int i = 0; i < 200 && !reaped; ++i) {
        const pid_t waited = ::waitpid(helper, &status, WNOHANG);
        reaped = waited == helper || (waited < 0 && errno != EINTR);
        if (!reaped)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!reaped) {
        ::kill(helper, SIGKILL);
        // Blocks until the killed helper is collected, so that no zombie stays behind.
        while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {}
    }
    if (finished && !failure)
        return std::nullopt;
    // Without a noted failure, the helper closed its end before a final report, and its exit
    // status is the only explanation left.
    return failure ? failure : std::optional<std::string>(describeStatus(status));
}

}  // namespace lilanbao::updates
