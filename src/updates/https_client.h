#pragma once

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
// refused as soon as that shows. Blocking; safe to use from several threads at once.
class HttpsClient {
public:
    // `certificateAuthorities` replaces the system's trusted certificates (a PEM file); only
    // tests pass one, for a server with a throw-away authority.
    explicit HttpsClient(std::optional<std::filesystem::path> certificateAuthorities = std::nullopt);

    FetchResult get(const std::string& url, std::uint64_t maximumBytes, const FetchProgress& progress = {}) const;

private:
    std::optional<std::filesystem::path> certificateAuthorities_;
};

}  // namespace lilanbao::updates
