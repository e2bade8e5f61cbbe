/*
 * Tells bundles seen for the first time from known ones, and either returns them for collecting or
 * holds them as pending until they are handled.
 */
#include "settings/new_icon_catalog.h"

namespace lilanbao {

std::vector<std::string> NewIconCatalog::observe(const std::vector<NewIconRecord>& records, const std::set<std::string>& configured,
                                                 NewIconPolicy policy)
{
    knownBundles.insert(configured.begin(), configured.end());
    // The first call only records what is already there, so existing icons are not reported as
    // new.
    if (!seeded) {
        for (const NewIconRecord& record : records)
            knownBundles.insert(record.bundleID);
        seeded = true;
        return {};
    }

    std::vector<std::string> toCollect;
    for (const NewIconRecord& record : records) {
        // A bundle with several records counts once, at its first.
        if (!knownBundles.insert(record.bundleID).second)
            continue;
        if (policy == NewIconPolicy::collect)
            toCollect.push_back(record.bundleID);
        else
            pending[record.bundleID] = record;
    }
    return toCollect;
}

void NewIconCatalog::handled(const std::set<std::string>& bundles)
{
    // The bundles stay in knownBundles, so observing them again does not make them pending.
    for (const std::string& bundle : bundles)
        pending.erase(bundle);
}

}  // namespace lilanbao
