#pragma once

#include <cstdint>
#include <string>

namespace lilanbao::updates {

// One release in the feed.
struct AppcastItem {
    std::string title;
    std::string version;       // compared with the bundle's CFBundleVersion
    std::string shortVersion;  // shown to people; the version when the feed has none
    std::string minimumSystemVersion;
    std::string releaseNotes;  // plain text, never loaded from elsewhere
    std::string archiveURL;
    std::uint64_t archiveLength = 0;  // bytes
    std::string archiveSignature;     // Base64 Ed25519 signature of the archive's bytes

    bool operator==(const AppcastItem&) const = default;
};

}  // namespace lilanbao::updates
