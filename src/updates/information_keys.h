#pragma once

namespace lilanbao::updates {

// The update channel's entries in the bundle's information file (Contents/Info.plist).
inline constexpr const char* feedURLKey = "LLBFeedURL";
// Base64 of the 32-byte Ed25519 public key that signs the feed and every archive.
inline constexpr const char* publicKeyKey = "LLBPublicEDKey";
inline constexpr const char* requireSignedFeedKey = "LLBRequireSignedFeed";
inline constexpr const char* verifyBeforeExtractionKey = "LLBVerifyUpdateBeforeExtraction";
inline constexpr const char* allowsAutomaticUpdatesKey = "LLBAllowsAutomaticUpdates";
inline constexpr const char* automaticallyUpdateKey = "LLBAutomaticallyUpdate";
inline constexpr const char* enableSystemProfilingKey = "LLBEnableSystemProfiling";

inline constexpr const char* shortVersionKey = "CFBundleShortVersionString";
inline constexpr const char* buildVersionKey = "CFBundleVersion";

}  // namespace lilanbao::updates
