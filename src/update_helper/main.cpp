// The update helper: checks the feed or downloads, verifies and stages an update for the
// organizer that started it, which it speaks to over its standard input and output. It does one
// piece of work and ends; it ends at once when its input closes (the organizer quit or died).
#include "updates/helper_protocol.h"
#include "updates/local_update_work.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace {

namespace protocol = lilanbao::updates::helper_protocol;

// What the organizer hears; a write that fails means it is gone, and so is this work.
class Reply {
public:
    void send(const protocol::Report& report)
    {
        const std::string bytes = protocol::encode(report);
        const std::lock_guard lock(mutex_);
        std::string_view rest(bytes);
        while (!rest.empty()) {
            const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                ::_exit(0);
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
    }

private:
    std::mutex mutex_;
};

// Reads the organizer's messages; absent when its input ended or broke.
class Requests {
public:
    std::optional<protocol::Request> next()
    {
        while (true) {
            if (auto message = reader_.next()) {
                auto request = protocol::decodeRequest(*message);
                if (!request)
                    return std::nullopt;
                return request;
            }
            if (reader_.broken())
                return std::nullopt;
            char buffer[16 * 1024];
            const ssize_t received = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (received < 0 && errno == EINTR)
                continue;
            if (received <= 0 || !reader_.append(std::string_view(buffer, static_cast<std::size_t>(received))))
                return std::nullopt;
        }
    }

private:
    protocol::MessageReader reader_;
};

}  // namespace

int main()
{
    // A write to an organizer that is gone fails instead of ending this process unheard.
    std::signal(SIGPIPE, SIG_IGN);
    Reply reply;
    reply.send(protocol::Hello{});
    Requests requests;
    const auto hello = requests.next();
    if (!hello || !std::holds_alternative<protocol::Hello>(*hello) || std::get<protocol::Hello>(*hello).version != protocol::version)
        return 2;
    const auto request = requests.next();
    if (!request || (!std::holds_alternative<protocol::CheckFeed>(*request) && !std::holds_alternative<protocol::Download>(*request)))
        return 2;

    // After the request only `cancel` may come; anything else, or the end of the input, ends the
    // work at once.
    std::atomic<bool> cancelled = false;
    std::thread([&requests, &cancelled] {
        while (true) {
            const auto next = requests.next();
            if (!next || !std::holds_alternative<protocol::Cancel>(*next))
                ::_exit(0);
            cancelled = true;
        }
    }).detach();
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread alive([&] {
        std::unique_lock lock(mutex);
        while (!wake.wait_for(lock, std::chrono::seconds(1), [&] { return done; }))
            reply.send(protocol::Alive{});
    });

    const auto isCancelled = [&cancelled] { return cancelled.load(); };
    protocol::Report outcome;
    if (const auto* check = std::get_if<protocol::CheckFeed>(&*request)) {
        lilanbao::updates::LocalUpdateWork work(check->settings.certificateAuthorities);
        outcome = work.checkFeed(check->check, isCancelled);
    } else {
        const auto& download = std::get<protocol::Download>(*request);
        lilanbao::updates::LocalUpdateWork work(download.settings.certificateAuthorities);
        lilanbao::updates::DownloadEvents events;
        events.progress = [&reply](std::uint64_t received, std::uint64_t expected) { reply.send(protocol::Progress{received, expected}); };
        events.verifying = [&reply] { reply.send(protocol::Verifying{}); };
        events.cancelled = isCancelled;
        outcome = work.download(download.download, events);
    }
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_all();
    alive.join();
    reply.send(outcome);
    // The reading thread may still wait for input: nothing is left to tidy up.
    ::_exit(0);
}
