/*
 * Picks what a check offers in one pass over the feed's items, noting why newer ones were passed
 * over so that an empty choice carries a reason.
 */
#include "updates/update_selection.h"

#include "updates/version_order.h"

namespace lilanbao::updates {

UpdateChoice chooseUpdate(const std::vector<AppcastItem>& items, const std::string& installedVersion, const std::string& systemVersion,
                          const std::optional<std::string>& skippedVersion)
{
    UpdateChoice choice;
    bool newerExists = false;
    bool skippedNewest = false;
    for (const AppcastItem& item : items) {
        if (compareVersions(item.version, installedVersion) <= 0)
            continue;
        newerExists = true;
        if (!item.minimumSystemVersion.empty() && compareVersions(systemVersion, item.minimumSystemVersion) < 0)
            continue;
        // Versions older than the skipped one are passed over too: with 2.0 skipped, 1.5 and 2.0
        // are dropped while 2.1 is still offered.
        if (skippedVersion && compareVersions(item.version, *skippedVersion) <= 0) {
            skippedNewest = true;
            continue;
        }
        if (!choice.update || compareVersions(item.version, choice.update->version) > 0)
            choice.update = item;
    }
    // One skipped item is enough for unknown, even when another newer item failed the system
    // check.
    if (!choice.update)
        choice.reason = !newerExists ? (items.empty() ? NoUpdateReason::unknown : NoUpdateReason::onLatestVersion)
            : skippedNewest          ? NoUpdateReason::unknown
                                     : NoUpdateReason::systemIsTooOld;
    return choice;
}

}  // namespace lilanbao::updates
