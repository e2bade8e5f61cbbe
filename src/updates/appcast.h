#pragma once

#include "updates/appcast_item.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao::updates {

// The feed's largest size and the release notes' largest size, in bytes.
inline constexpr std::size_t maximumFeedBytes = 1024 * 1024;
inline constexpr std::size_t maximumReleaseNotesBytes = 64 * 1024;

// The feed is XML followed by one comment carrying the Base64 Ed25519 signature of every byte
// before it: `<!-- lilanbao-signature: … -->`.
struct SignedFeed {
    std::string body;
    std::string signature;  // Base64 as written
};
// Absent when the text does not end in a signature comment (only whitespace may follow it).
std::optional<SignedFeed> splitSignedFeed(std::string_view text);
// `body` with its signature comment appended; `secretKey` is raw.
std::string signFeed(std::string_view body, std::string_view secretKey);

// A feed as read: when it was published and its releases.
struct Appcast {
    // Seconds since 1970-01-01 UTC, from the channel's `<llb:published>` (a UTC time written
    // "2025-12-15T12:00:00Z"); absent in feeds written before it existed. It lies inside the
    // signed bytes, so a mirror cannot make an old feed look new.
    std::optional<std::int64_t> published;
    std::vector<AppcastItem> items;
};

// The RSS feed; an item without a version, an enclosure, a URL, a length or a signature is left
// out. Absent with `error` when the XML does not parse, is no RSS channel, or has a publication
// time that is not a valid UTC time in the form above.
std::optional<Appcast> readFeed(std::string_view xml, std::string* error = nullptr);
// The feed's items alone.
std::optional<std::vector<AppcastItem>> readAppcast(std::string_view xml, std::string* error = nullptr);
std::string writeAppcast(std::string_view channelTitle, const std::vector<AppcastItem>& items,
                         std::optional<std::int64_t> published = std::nullopt);

}  // namespace lilanbao::updates
