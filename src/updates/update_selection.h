#pragma once

#include "updates/appcast_item.h"

#include <optional>
#include <string>
#include <vector>

namespace lilanbao::updates {

// Why a check found nothing to install.
enum class NoUpdateReason {
    onLatestVersion,  // nothing in the feed is newer than the installed version
    systemIsTooOld,   // something newer exists, but not for this system
    unknown,          // an empty feed, or only versions the user chose to skip
};

struct UpdateChoice {
    std::optional<AppcastItem> update;
    NoUpdateReason reason = NoUpdateReason::unknown;  // when there is no update

    bool operator==(const UpdateChoice&) const = default;
};

// The newest item that is newer than `installedVersion` and runs on `systemVersion`; never a
// downgrade or the installed version again. `skippedVersion` is passed over (scheduled checks).
UpdateChoice chooseUpdate(const std::vector<AppcastItem>& items, const std::string& installedVersion, const std::string& systemVersion,
                          const std::optional<std::string>& skippedVersion = std::nullopt);

}  // namespace lilanbao::updates
