#pragma once

#include "updates/appcast_item.h"
#include "updates/update_selection.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace lilanbao::updates {

// Fetching the signed feed and choosing the update in it.
struct FeedCheck {
    std::string url;        // https, with the feed's parameters
    std::string publicKey;  // raw Ed25519 key
    std::string installedVersion;
    std::string systemVersion;
    std::optional<std::string> skippedVersion;

    bool operator==(const FeedCheck&) const = default;
};

struct FeedOutcome {
    std::optional<UpdateChoice> choice;  // absent when the feed was not fetched or not trusted
    std::optional<std::int64_t> published;
    int errorCode = 0;   // an `errors::` code when there is no choice
    std::string detail;  // what went wrong, in English, for logs and tests

    bool operator==(const FeedOutcome&) const = default;
};

// Downloading an announced archive, verifying it and staging it beside the bundle.
struct ArchiveDownload {
    AppcastItem item;
    std::string publicKey;         // raw Ed25519 key
    std::filesystem::path bundle;  // the installed bundle; the update is staged beside it

    bool operator==(const ArchiveDownload&) const = default;
};

struct DownloadOutcome {
    bool staged = false;
    bool cancelled = false;
    int errorCode = 0;
    std::string detail;

    bool operator==(const DownloadOutcome&) const = default;
};

// What a download tells while it runs, from the thread that runs it.
struct DownloadEvents {
    std::function<void(std::uint64_t received, std::uint64_t expected)> progress;  // at most every 50 ms, and at the end
    std::function<void()> verifying;
    std::function<bool()> cancelled;  // asked often; true ends the download
};

// The network and archive work of an update. Blocking: called on a background thread, several at
// once, and every call ends within about a second of `cancelAll`.
class UpdateWork {
public:
    virtual ~UpdateWork() = default;
    // Why this work cannot be done here at all; absent when it can.
    virtual std::optional<std::string> problem() const = 0;
    virtual FeedOutcome checkFeed(const FeedCheck& check, const std::function<bool()>& cancelled) = 0;
    virtual DownloadOutcome download(const ArchiveDownload& download, const DownloadEvents& events) = 0;
    // For quitting: what runs ends now as cancelled, and what is asked later is refused. Safe
    // from any thread; cannot be undone.
    virtual void cancelAll() = 0;
};

}  // namespace lilanbao::updates
