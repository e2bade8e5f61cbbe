/*
 * Answers which bundles belong to applications added by hand, whether they have shown an icon yet,
 * and what stands in for them until then. addedApplicationID is the lookup behind most of the
 * other questions; awaitingFirstIcon combines it with the observed bundles, and recordAddedIcons
 * fills those in, which ends the waiting. Removing and restoring work on the active profile's
 * exclusions. The changing functions edit the given settings in place and leave saving to the
 * caller.
 */
#include "layout/added_applications.h"

#include "layout/positions.h"
#include "text/unicode.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace lilanbao {

std::optional<std::string> addedApplicationID(const Settings& settings, std::string_view forBundle)
{
    const std::string bundle(forBundle);
    // A direct entry wins over ownership, so an added application nested inside another one
    // answers for itself.
    if (settings.addedApplications && settings.addedApplications->contains(bundle))
        return bundle;
    // The owner may no longer be among the added applications, so callers that need its record
    // must look it up and cope with a miss, as awaitingFirstIcon does.
    if (const auto owner = settings.addedAppOwners.find(bundle); owner != settings.addedAppOwners.end())
        return owner->second;
    return std::nullopt;
}

std::optional<std::filesystem::path> enclosingApplication(const std::filesystem::path& location)
{
    const auto isApp = [](const std::filesystem::path& part) {
        std::string name = part.string();
        // The unsigned char parameter matters: tolower is undefined for negative values, which
        // non-ASCII bytes would give as plain char.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return name.ends_with(".app");
    };
    const std::vector<std::filesystem::path> parts(location.begin(), location.end());
    // Walking from the end finds the innermost bundle, and stopping at index 1 keeps parts[i - 1]
    // valid, also for an empty path. "/Applications/A.app/Contents/Library/B.app/Contents/MacOS/b"
    // gives the path up to and including "B.app".
    for (std::size_t i = parts.size(); i-- > 1;) {
        if (parts[i] == "Contents" && isApp(parts[i - 1])) {
            std::filesystem::path enclosing;
            for (std::size_t j = 0; j < i; ++j)
                enclosing /= parts[j];
            return enclosing;
        }
    }
    return std::nullopt;
}

bool isAdded(const Settings& settings, std::string_view bundle)
{
    return addedApplicationID(settings, bundle).has_value();
}

std::string groupKey(const Settings& settings, std::string_view bundleID)
{
    const auto owner = settings.addedAppOwners.find(std::string(bundleID));
    return owner != settings.addedAppOwners.end() ? owner->second : std::string(bundleID);
}

bool awaitingFirstIcon(const Settings& settings, std::string_view bundle)
{
    const auto owner = addedApplicationID(settings, bundle);
    if (!owner || !settings.addedApplications)
        return false;
    const auto application = settings.addedApplications->find(*owner);
    // The bundle itself is looked up, not its owner, so each bundle inside an added application
    // waits for an icon of its own.
    return application != settings.addedApplications->end() && !application->second.observedBundleIDs.contains(std::string(bundle));
}

void markKnown(Settings& settings, const std::set<std::string>& groups)
{
    // Starting from the existing record keeps its other options; only the catalog changes.
    MenuExtensions extensions = settings.additions.value_or(MenuExtensions{});
    extensions.catalog.handled(groups);
    settings.additions = std::move(extensions);
}

namespace {

bool isUnrecordedFirstIcon(const Settings& settings, const BarItem& item)
{
    // Icons of excluded applications are not recorded, so a bundle excluded before its first icon
    // is still waiting once restored.
    return !isExcluded(settings, item.bundleID) && awaitingFirstIcon(settings, item.bundleID);
}

}  // namespace

bool hasUnrecordedAddedIcons(const Settings& settings, const std::vector<BarItemPtr>& items)
{
    return std::any_of(items.begin(), items.end(), [&](const BarItemPtr& item) { return isUnrecordedFirstIcon(settings, *item); });
}

bool recordAddedIcons(Settings& settings, const std::vector<BarItemPtr>& items)
{
    bool changed = false;
    for (const BarItemPtr& item : items) {
        // Tested afresh for each item, so a second icon of the same bundle is skipped after the
        // insert made for the first.
        if (!isUnrecordedFirstIcon(settings, *item))
            continue;
        // Neither the dereference nor at() can fail here: the test above passed only because the
        // owner exists and has a record.
        const std::string owner = *addedApplicationID(settings, item->bundleID);
        settings.addedApplications->at(owner).observedBundleIDs.insert(item->bundleID);
        changed = true;
    }
    return changed;
}

void removeApplication(Settings& settings, std::string_view bundle)
{
    Profile& profile = activeProfile(settings);
    const std::string exact(bundle);
    // The separator keeps "com.a" from also matching entries of "com.ab", while "com.a|x" still
    // matches.
    const std::string prefix = exact + "|";
    const auto belongs = [&](const std::string& text) { return text == exact || text.starts_with(prefix); };

    if (!profile.excludedBundles)
        profile.excludedBundles.emplace();
    profile.excludedBundles->insert(exact);
    std::erase_if(profile.sections, [&](const auto& entry) { return belongs(entry.first); });
    std::erase_if(profile.collectedOrder, belongs);
    if (profile.organization)
        profile.organization->removeBundle(exact);
}

void restoreApplication(Settings& settings, std::string_view bundle)
{
    auto& excluded = activeProfile(settings).excludedBundles;
    if (!excluded)
        return;
    // Only the exclusion is lifted; positions and order entries erased by removeApplication do not
    // come back.
    excluded->erase(std::string(bundle));
    if (excluded->empty())
        excluded.reset();
}

BarItemPtr makePendingItem(std::string_view addedAppID, const AddedApplication& application, const AccessibilityElement& systemWideElement)
{
    auto item = std::make_shared<BarItem>();
    item->key = BarItem::pendingKey(addedAppID);
    item->title = application.name + " · 预设置";
    item->owner = application.name;
    item->bundleID = std::string(addedAppID);
    // There is no icon to point at yet, so the system-wide element fills the field.
    item->element = systemWideElement;
    item->isPending = true;
    return item;
}

std::vector<BarItemPtr> pendingAddedApps(const Settings& settings, const std::vector<BarItemPtr>& items,
                                         const AccessibilityElement& systemWideElement)
{
    if (!settings.addedApplications)
        return {};
    // The views point into the items' own strings, which outlive this set.
    std::set<std::string_view> present;
    for (const BarItemPtr& item : items)
        present.insert(item->bundleID);

    std::vector<BarItemPtr> pending;
    for (const auto& [id, application] : *settings.addedApplications)
        if (!present.contains(id) && !isExcluded(settings, id))
            pending.push_back(makePendingItem(id, application, systemWideElement));

    // The owner field holds the application's name here; the identifier decides between equal
    // names, so the order does not vary.
    std::stable_sort(pending.begin(), pending.end(), [](const BarItemPtr& a, const BarItemPtr& b) {
        if (const int byName = text::localizedStandardCompare(a->owner, b->owner); byName != 0)
            return byName < 0;
        return a->bundleID < b->bundleID;
    });
    return pending;
}

}  // namespace lilanbao
