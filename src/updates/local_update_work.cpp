/*
 * Does the feed check and the archive download on the calling thread, each as one chain of steps
 * that stops at the first failure and puts it in the returned outcome. Content is used only after
 * its signature matches: the feed before it is parsed, the archive before it is staged. Both jobs
 * share one HTTPS client, so cancelling it ends a fetch of either kind and refuses later ones.
 */
#include "updates/local_update_work.h"

#include "platform/posix/posix_bundles.h"
#include "updates/appcast.h"
#include "updates/bundle_installer.h"
#include "updates/bundle_staging.h"
#include "updates/signatures.h"
#include "updates/updater.h"

#include <chrono>
#include <memory>

namespace lilanbao::updates {

LocalUpdateWork::LocalUpdateWork(std::optional<std::filesystem::path> certificateAuthorities)
    : client_(std::move(certificateAuthorities))
{
}

FeedOutcome LocalUpdateWork::checkFeed(const FeedCheck& check, const std::function<bool()>& cancelled)
{
    FeedOutcome outcome;
    // Progress serves only as the moment to ask about cancelling. A cancelled fetch is not ok, so
    // it ends as `feedFailed` like a network failure.
    const FetchResult fetched = client_.get(check.url, maximumFeedBytes, [&](auto, auto) { return !cancelled || !cancelled(); });
    if (!fetched.ok()) {
        outcome.errorCode = errors::feedFailed;
        outcome.detail = fetched.error;
        return outcome;
    }
    const auto signedFeed = splitSignedFeed(fetched.body);
    const auto signature = signedFeed ? decodeBase64(signedFeed->signature) : std::nullopt;
    std::string error;
    std::optional<Appcast> appcast;
    // The order matters: each branch relies on the one before, and `readFeed` sees only text whose
    // signature matched. All three failures leave `appcast` empty, which the next test turns into
    // `feedRejected`.
    if (!signedFeed)
        outcome.detail = "the feed is not signed";
    else if (!signature || !verifySignature(signedFeed->body, *signature, check.publicKey))
        outcome.detail = "the feed's signature does not match";
    else if (!(appcast = readFeed(signedFeed->body, &error)))
        outcome.detail = error;
    if (!appcast) {
        outcome.errorCode = errors::feedRejected;
        return outcome;
    }
    outcome.published = appcast->published;
    outcome.choice = chooseUpdate(appcast->items, check.installedVersion, check.systemVersion, check.skippedVersion);
    return outcome;
}

DownloadOutcome LocalUpdateWork::download(const ArchiveDownload& download, const DownloadEvents& events)
{
    const AppcastItem& item = download.item;
    // Sees only the caller's own cancelling; `cancelAll` shows up through the fetch's status
    // instead.
    const auto stopped = [&] { return events.cancelled && events.cancelled(); };
    const auto report = [&](std::uint64_t received, std::uint64_t expected) {
        if (events.progress)
            events.progress(received, expected);
    };
    DownloadOutcome outcome;
    // Decoded before the fetch, so a malformed signature costs no download.
    const auto signature = decodeBase64(item.archiveSignature);
    if (!signature) {
        outcome.errorCode = errors::archiveRejected;
        outcome.detail = "the enclosure's signature is not Base64";
        return outcome;
    }
    auto lastReport = std::chrono::steady_clock::time_point{};
    // The feed's length is the cap: with 1000 announced, 1001 bytes end as `tooLarge` and 999 fail
    // the size test below.
    const FetchResult fetched = client_.get(item.archiveURL, item.archiveLength, [&](std::uint64_t received, std::uint64_t expected) {
        const auto now = std::chrono::steady_clock::now();
        // Limits reports, not cancelling, which is asked on every call. After a report at 100 ms,
        // a call at 130 ms is skipped and one at 160 ms reports.
        if (now - lastReport > std::chrono::milliseconds(50)) {
            lastReport = now;
            report(received, expected ? expected : item.archiveLength);
        }
        return !stopped();
    });
    // Tested first so that cancelling wins over any error, even when it comes after the last
    // progress call.
    if (fetched.status == FetchResult::Status::cancelled || stopped()) {
        outcome.cancelled = true;
    } else if (fetched.status == FetchResult::Status::tooLarge) {
        outcome.errorCode = errors::archiveRejected;
        outcome.detail = "the archive is longer than the feed says";
    } else if (!fetched.ok()) {
        outcome.errorCode = errors::downloadFailed;
        outcome.detail = fetched.error;
    } else if (fetched.body.size() != item.archiveLength) {
        outcome.errorCode = errors::archiveRejected;
        outcome.detail = "the archive is shorter than the feed says";
    } else {
        // 取消 stays possible while the archive is verified and staged; it is looked at again
        // between the steps and once more by whoever asked for the download.
        report(fetched.body.size(), item.archiveLength);
        if (events.verifying)
            events.verifying();
        const BundleInstaller installer(std::make_shared<PosixBundles>(), download.bundle);
        if (!verifySignature(fetched.body, *signature, download.publicKey)) {
            outcome.errorCode = errors::archiveRejected;
            outcome.detail = "the archive's signature does not match";
        } else if (stopped()) {
            // Last look before staging begins; `staged` is set only when `stageUpdate` returns no
            // problem.
            outcome.cancelled = true;
        } else if (auto problem = stageUpdate(installer, fetched.body, item.version)) {
            outcome.errorCode = errors::archiveRejected;
            outcome.detail = *problem;
        } else {
            outcome.staged = true;
        }
    }
    return outcome;
}

}  // namespace lilanbao::updates
