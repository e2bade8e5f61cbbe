#pragma once

#include "updates/update_work.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// What the organizer and its update helper say to each other over the helper's standard input and
// output. A message is a JSON object sent as its length in bytes (4 bytes, most significant
// first) followed by those bytes. Each side first says hello with its protocol version; the
// organizer then sends one request (a feed check or a download) and may send `cancel`; the
// helper answers with `alive` every second, progress while it downloads, and one outcome, after
// which it ends. Anything else — a length of 0 or above the bound, text that is not such an
// object, a message out of turn, another version — ends the exchange.
namespace lilanbao::updates::helper_protocol {

inline constexpr int version = 1;
inline constexpr std::size_t headerBytes = 4;
// Far above the largest message (an item whose notes hold the feed's 64 KiB of text, every byte
// of it escaped), far below what would matter to either process.
inline constexpr std::size_t maximumMessageBytes = 1024 * 1024;
// How deeply a message's objects and arrays may nest; the deepest real one nests three.
inline constexpr std::size_t maximumNesting = 8;

struct Hello {
    int version = helper_protocol::version;
    bool operator==(const Hello&) const = default;
};

// Tests only: the certificate authorities the helper trusts instead of the system's.
struct Settings {
    std::optional<std::filesystem::path> certificateAuthorities;
    bool operator==(const Settings&) const = default;
};

struct CheckFeed {
    FeedCheck check;
    Settings settings;
    bool operator==(const CheckFeed&) const = default;
};

struct Download {
    ArchiveDownload download;
    Settings settings;
    bool operator==(const Download&) const = default;
};

struct Cancel {
    bool operator==(const Cancel&) const = default;
};

struct Alive {
    bool operator==(const Alive&) const = default;
};

struct Progress {
    std::uint64_t received = 0;
    std::uint64_t expected = 0;
    bool operator==(const Progress&) const = default;
};

struct Verifying {
    bool operator==(const Verifying&) const = default;
};

// Organizer → helper.
using Request = std::variant<Hello, CheckFeed, Download, Cancel>;
// Helper → organizer.
using Report = std::variant<Hello, Alive, Progress, Verifying, FeedOutcome, DownloadOutcome>;

// A message with its length in front. Text that is not valid UTF-8 (release notes, error texts)
// is sent with U+FFFD in its place.
std::string encode(const Request& request);
std::string encode(const Report& report);

// One message's bytes, without the length; absent with `error` when it is not one of the above.
std::optional<Request> decodeRequest(std::string_view message, std::string* error = nullptr);
std::optional<Report> decodeReport(std::string_view message, std::string* error = nullptr);

// Cuts a byte stream into messages.
class MessageReader {
public:
    // False once the stream cannot be read on: a length of 0 or above the bound.
    bool append(std::string_view bytes);
    // The next whole message, in order; absent until one has arrived.
    std::optional<std::string> next();
    bool broken() const { return broken_; }
    // Bytes of a message that has not arrived whole.
    bool midMessage() const { return buffer_.size() > read_; }

private:
    std::string buffer_;
    std::size_t read_ = 0;
    bool broken_ = false;
};

}  // namespace lilanbao::updates::helper_protocol
