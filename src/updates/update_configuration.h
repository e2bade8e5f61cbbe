#pragma once

#include "platform/bundles.h"

#include <map>
#include <optional>
#include <string>

namespace lilanbao::updates {

// A bundle's information dictionary: its top-level scalar entries.
using Information = std::map<std::string, BundleInfoValue>;

// What is wrong with the update channel the information file describes, as the status line
// says it; absent when the channel is described exactly as required.
std::optional<std::string> configurationIssue(const Information& information);

// True when `address`, exactly as written, begins with "https://" (lower case), names a host (an
// optional numeric port), has no user or password, no query and no fragment (an empty "?" or "#"
// counts), no spaces, control characters or backslashes, and a path ending in "/appcast.xml".
bool isAcceptableFeedAddress(const std::string& address);

// The text entry `key`; absent when missing or not text.
std::optional<std::string> informationText(const Information& information, const char* key);

// The Base64 public key decoded, when it is exactly 32 bytes.
std::optional<std::string> publicKeyOf(const Information& information);

}  // namespace lilanbao::updates
