#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace lilanbao::updates {

struct FetchResult {
    enum class Status { ok, failed, tooLarge, cancelled };
    Status status = Status::failed;
    std::string body;
    std::string error;  // what went wrong, in English, for logs and tests

    bool ok() const { return status == Status::ok; }
};

// Told how many bytes arrived and how many are expected (0 when unknown); false cancels.
using FetchProgress = std::function<bool(std::uint64_t received, std::uint64_t expected)>;

// GET over HTTPS only: certificates and host names are checked, redirects are followed only to
// other https addresses, slow or stalled transfers time out, and a body larger than its cap is
// refused as soon as that shows. Blocking; safe to use from several threads at once, and every
// transfer can be cancelled from any thread.
// When a transfer is given up, in seconds and bytes a second.
struct TransferLimits {
    long connectSeconds = 15;  // the connection and the TLS handshake
    // A transfer that stays slower than this for `lowSpeedSeconds` fails: a server trickling a
    // byte now and then cannot keep it alive.
    long lowSpeedBytesPerSecond = 1024;
    long lowSpeedSeconds = 30;
    long totalSeconds = 1800;
};

class HttpsClient {
public:
    // `certificateAuthorities` replaces the system's trusted certificates (a PEM file); only
    // tests pass one, for a server with a throw-away authority.
    explicit HttpsClient(std::optional<std::filesystem::path> certificateAuthorities = std::nullopt, TransferLimits limits = {});

    FetchResult get(const std::string& url, std::uint64_t maximumBytes, const FetchProgress& progress = {}) const;

    // For quitting: every transfer under way ends as `cancelled` within about a second (libcurl
    // asks at least once a second whether to go on, whatever the network does), and every later
    // one is refused without a request. Safe from any thread; cannot be undone.
    void cancelAll() { cancelled_ = true; }

private:
    std::optional<std::filesystem::path> certificateAuthorities_;
    TransferLimits limits_;
    std::atomic<bool> cancelled_ = false;
};

}  // namespace lilanbao::updates
