#pragma once

#include "platform/observation.h"
#include "updates/appcast_item.h"
#include "updates/update_selection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lilanbao::updates {

// An update cycle's error. Codes below 1000 come from the delegate; the others from the updater.
struct UpdateError {
    int code = 0;
    std::string description;  // what a person is told, in Chinese
    std::string detail = {};  // what went wrong underneath, in English, for tests and logs
};

namespace errors {
inline constexpr int noUpdateFound = 1001;  // not a failure
inline constexpr int feedFailed = 2001;     // the feed could not be fetched
inline constexpr int feedRejected = 2002;   // unsigned, wrongly signed or unreadable
inline constexpr int helperFailed = 2003;   // the update helper crashed, stopped answering or said nonsense
inline constexpr int downloadFailed = 3001;
inline constexpr int archiveRejected = 3002;  // wrong length, wrong signature, unsafe or not a bundle
inline constexpr int installationFailed = 4001;
inline constexpr int installationCanceled = 4007;  // the user (or the program) called it off; not a failure
inline constexpr int updatesPaused = 5001;         // the updater's state file cannot be read
}  // namespace errors

// The application's side of the updater: where the feed is, whether a check or an installation
// may go ahead now, and what happened. Called on the main thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual std::optional<std::string> feedURL() const = 0;
    virtual std::vector<std::pair<std::string, std::string>> feedParameters() const = 0;
    // Absent when a check may go ahead; else why not.
    virtual std::optional<UpdateError> mayPerformUpdateCheck() const = 0;
    // Absent when a downloaded update may be installed (the program quits for it) now.
    virtual std::optional<UpdateError> mayInstallUpdate() const = 0;
    virtual void didFindValidUpdate(const AppcastItem& item) = 0;
    virtual void didNotFindUpdate(NoUpdateReason reason) = 0;
    virtual void willInstallUpdate(const AppcastItem& item) = 0;
    virtual void didFinishUpdateCycle(const std::optional<UpdateError>& error) = 0;
};

enum class UpdaterProperty { canCheckForUpdates, automaticallyChecksForUpdates, lastUpdateCheckDate };

// The updater as the application sees it.
class Updater {
public:
    virtual ~Updater() = default;
    // Starts the updater; false with `error` when it cannot work here.
    [[nodiscard]] virtual bool start(std::string* error) = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool checks) = 0;
    // Seconds since 1970-01-01 UTC.
    virtual std::optional<double> lastUpdateCheckDate() const = 0;
    // Why updates are paused, in Chinese, for a person; absent while they are not. Paused, the
    // updater checks nothing and writes nothing; a check asked for tries again first.
    virtual std::optional<std::string> whyPaused() const { return std::nullopt; }
    // Called after the property changed (not at once); dropping the token ends it.
    virtual ObservationToken observe(UpdaterProperty property, std::function<void()> onChange) = 0;
};

// The standard updater with its own user interface.
class UpdaterController {
public:
    virtual ~UpdaterController() = default;
    virtual Updater& updater() = 0;
    // A check the user asked for: its outcome is always shown.
    virtual void checkForUpdates() = 0;
};

// Makes the standard updater controller for a delegate, not started yet.
using UpdaterControllerFactory = std::function<std::unique_ptr<UpdaterController>(UpdaterDelegate& delegate)>;

}  // namespace lilanbao::updates
