#pragma once

#include "updates/helper_protocol.h"
#include "updates/update_work.h"

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>

namespace lilanbao::updates {

// The update's network and archive work, done by the update helper: a program of its own in the
// bundle, started for each feed check and each download and spoken to over a socket pair (see
// `helper_protocol`). This process thus never maps the HTTP, archive or signature libraries, and
// a feed or archive that crashes the helper leaves it running: the work then ends with
// `errors::helperFailed`. A helper that stays silent for `silenceSeconds` is killed, as is every
// helper at `cancelAll`; none outlives this process (it ends when its input closes).
class UpdateHelper final : public UpdateWork {
public:
    struct Options {
        std::filesystem::path executable;
        helper_protocol::Settings settings = {};
        // The helper says it is alive every second.
        double silenceSeconds = 10;
    };
    explicit UpdateHelper(Options options);
    ~UpdateHelper() override;

    std::optional<std::string> problem() const override;
    FeedOutcome checkFeed(const FeedCheck& check, const std::function<bool()>& cancelled) override;
    DownloadOutcome download(const ArchiveDownload& download, const DownloadEvents& events) override;
    void cancelAll() override;

    // The helpers running now.
    std::set<pid_t> running() const;

    // The helper's file name in the bundle's "Contents/Helpers".
    static constexpr const char* executableName = "lilanbao-update-helper";

private:
    struct Exchange;
    // Runs one helper through `request`, handing each report after its hello to `handle` until
    // `handle` says it was the outcome; absent when it was, else why the exchange failed.
    std::optional<std::string> exchange(const helper_protocol::Request& request,
                                        const std::function<bool(const helper_protocol::Report&)>& handle,
                                        const std::function<bool()>& cancelled);
    void forget(pid_t helper);

    Options options_;
    std::atomic<bool> cancelledAll_ = false;
    mutable std::mutex mutex_;
    std::set<pid_t> running_;  // guarded by mutex_
};

}  // namespace lilanbao::updates
