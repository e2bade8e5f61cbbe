/*
 * Works out which applications' menu bar switches have to be off, reading the settings and
 * changing nothing. concealedBundles starts from the hidden bundles and, unless everything
 * collected is revealed, adds collected ones from the live items and then from the added
 * applications.
 */
#include "layout/concealment.h"

#include "layout/added_applications.h"
#include "layout/ordering.h"
#include "layout/positions.h"

namespace lilanbao {

std::set<std::string> hiddenBundles(const Settings& settings, std::string_view ownBundleID)
{
    std::set<std::string> hidden;
    for (const auto& [key, position] : activeProfile(settings).sections) {
        if (position != positionHidden)
            continue;
        if (canManage(key, ownBundleID)) {
            if (!isExcluded(settings, key))
                hidden.insert(key);
            continue;
        }
        // A legacy item key hides its application when that is what the application reads.
        const std::string bundle(bundlePart(key));
        // A shorter bundle part shows that the key named an item: "com.a|x" leads to "com.a",
        // which is hidden only if its own position says so too.
        if (bundle.size() < key.size() && canManage(bundle, ownBundleID) && section(settings, bundle) == positionHidden)
            hidden.insert(bundle);
    }
    // Owned bundles may have no entry in the profile's sections, so the loop above can miss them.
    for (const auto& [bundle, owner] : settings.addedAppOwners)
        if (section(settings, bundle) == positionHidden)
            hidden.insert(bundle);
    return hidden;
}

std::set<std::string> concealedBundles(const Settings& settings, const std::vector<BarItemPtr>& from, bool revealingCollected,
                                       const std::optional<std::string>& temporarilyAllowedBundle, std::string_view ownBundleID)
{
    std::set<std::string> concealed = hiddenBundles(settings, ownBundleID);
    if (revealingCollected)
        return concealed;

    // An absent optional differs from every string, so without a temporary bundle nothing is
    // exempt. Hidden bundles were added before this test and stay concealed even when named here.
    const auto allowed = [&](const std::string& bundle) { return bundle != temporarilyAllowedBundle; };
    for (const BarItemPtr& item : from)
        if (allowed(item->bundleID) && canManage(item->bundleID, ownBundleID) && !concealed.contains(item->bundleID)
            && section(settings, *item) == positionCollected)
            concealed.insert(item->bundleID);

    // Taken from the settings, so that added applications without a live item are covered too.
    std::set<std::string> candidates;
    if (settings.addedApplications)
        for (const auto& [id, application] : *settings.addedApplications)
            candidates.insert(id);
    for (const auto& [bundle, owner] : settings.addedAppOwners)
        candidates.insert(bundle);
    for (const std::string& candidate : candidates)
        if (allowed(candidate) && !awaitingFirstIcon(settings, candidate) && section(settings, candidate) == positionCollected)
            concealed.insert(candidate);
    return concealed;
}

}  // namespace lilanbao
