#pragma once

#include "updates/appcast_item.h"
#include "updates/update_selection.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lilanbao::updates {

enum class UpdateAnswer { install, skipThisVersion, remindLater };

// What the updater shows a person. Called on the main thread; every reply comes back on it.
class UserDriver {
public:
    virtual ~UserDriver() = default;
    // A new version: its notes, and install / skip this version / remind me later. `lastAttempt`
    // says why this version could not be installed before, when it could not.
    virtual void showUpdateFound(const AppcastItem& item, const std::optional<std::string>& lastAttempt,
                                 std::function<void(UpdateAnswer)> reply) = 0;
    // The download began; `cancel` stops it.
    virtual void showDownloadStarted(const AppcastItem& item, std::function<void()> cancel) = 0;
    // `expected` is 0 when unknown.
    virtual void showDownloadProgress(std::uint64_t received, std::uint64_t expected) = 0;
    virtual void showVerifying() = 0;
    virtual void showInstalling() = 0;
    // After a check the user asked for found nothing.
    virtual void showUpToDate(NoUpdateReason reason) = 0;
    virtual void showUpdateError(const std::string& message) = 0;
    // Closes whatever the driver shows.
    virtual void dismiss() = 0;
};

}  // namespace lilanbao::updates
