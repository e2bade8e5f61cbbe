/*
 * Fetches a URL over HTTPS into memory with libcurl, bounded in size and time and cancellable
 * while it runs. Each `get` sets up its own handle and a `Transfer` on the stack, then blocks
 * until libcurl is done. During that call libcurl hands the `Transfer` to two callbacks, which
 * collect the body or end the transfer and note why. `get` then turns those notes and libcurl's
 * code into the result.
 */
#include "updates/https_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace lilanbao::updates {
namespace {

// The pointers are borrowed from `get`, which outlasts the transfer. `cancelledAll` must be set
// before the transfer starts, as it is read without a null check.
struct Transfer {
    std::string body;
    std::uint64_t maximumBytes = 0;
    bool tooLarge = false;
    bool cancelled = false;
    const FetchProgress* progress = nullptr;
    const std::atomic<bool>* cancelledAll = nullptr;
};

// The limit is tested before appending, so the body never exceeds it: with a maximum of 10 and 8
// bytes held, 2 more are taken, while 3 more make 11 and end the transfer.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    if (transfer.body.size() + bytes > transfer.maximumBytes) {
        transfer.tooLarge = true;
        return 0;  // anything but `bytes` ends the transfer
    }
    transfer.body.append(data, bytes);
    return bytes;
}

// The client-wide flag is tested first, so `progress` is not called once that is set. `expected`
// is 0 while the size is unknown.
int reportProgress(void* context, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t)
{
    auto& transfer = *static_cast<Transfer*>(context);
    // Called at least once a second, also while connecting or while nothing arrives.
    const bool goOn = !*transfer.cancelledAll
        && (!transfer.progress || !*transfer.progress
            || (*transfer.progress)(static_cast<std::uint64_t>(received), static_cast<std::uint64_t>(expected)));
    if (!goOn)
        transfer.cancelled = true;
    return goOn ? 0 : 1;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// libcurl's global setup must not be raced by clients constructed on several threads.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpsClient::HttpsClient(std::optional<std::filesystem::path> certificateAuthorities, TransferLimits limits)
    : certificateAuthorities_(std::move(certificateAuthorities))
    , limits_(limits)
{
    initialiseCurl();
}

FetchResult HttpsClient::get(const std::string& url, std::uint64_t maximumBytes, const FetchProgress& progress) const
{
    FetchResult result;
    if (cancelled_) {
        result.status = FetchResult::Status::cancelled;
        result.error = "cancelled";
        return result;
    }
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        result.error = "the HTTP library could not start a transfer";
        return result;
    }
    Transfer transfer;
    transfer.maximumBytes = maximumBytes;
    transfer.progress = &progress;
    transfer.cancelledAll = &cancelled_;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // A redirect to plain http fails instead of being followed.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (certificateAuthorities_)
        curl_easy_setopt(curl, CURLOPT_CAINFO, certificateAuthorities_->c_str());
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits_.connectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits_.lowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits_.totalSeconds);
    // Turns a status of 400 or above into an error; otherwise the error page would come back as an
    // ok body.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Refuses an announced size up front; `receive` still counts bytes for replies that announce
    // none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maximumBytes));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "lilanbao-updater/1");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &reportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Without this libcurl never calls `reportProgress`, and a running transfer could not be
    // cancelled.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        result.status = FetchResult::Status::ok;
        result.body = std::move(transfer.body);
        return result;
    }
    // Both callbacks end the transfer with a general libcurl error, so the flags are asked before
    // the code. A partial body is dropped here.
    if (transfer.cancelled) {
        result.status = FetchResult::Status::cancelled;
        result.error = "cancelled";
    } else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.status = FetchResult::Status::tooLarge;
        result.error = "the response is larger than " + std::to_string(maximumBytes) + " bytes";
    } else {
        // The buffer starts zeroed, so an empty one means libcurl wrote no detail.
        result.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    }
    return result;
}

}  // namespace lilanbao::updates
