// New icons: noticing applications never seen before, collecting or listing them for review,
// and the first icon of an application added by hand.
#include "controller/app_controller.h"

#include "layout/added_applications.h"
#include "layout/ordering.h"
#include "layout/positions.h"
#include "menubar/scanner.h"
#include "platform/accessibility.h"

#include <algorithm>

namespace lilanbao {
namespace {

// Applications the user has already placed somewhere, as group keys.
std::set<std::string> configuredGroups(const Settings& settings)
{
    // Bundles are collected in one set first and turned into group keys at the end, so bundles
    // that share a group leave a single entry.
    std::set<std::string> bundles;
    // Profiles that are not active count too: an application placed in one of them is not new.
    for (const Profile& profile : settings.profiles) {
        for (const auto& [key, position] : profile.sections)
            bundles.insert(std::string(bundlePart(key)));
        for (const std::string& key : profile.collectedOrder)
            bundles.insert(std::string(bundlePart(key)));
        if (profile.excludedBundles)
            bundles.insert(profile.excludedBundles->begin(), profile.excludedBundles->end());
    }
    if (settings.addedApplications)
        for (const auto& [id, application] : *settings.addedApplications)
            bundles.insert(id);
    for (const auto& [bundle, owner] : settings.addedAppOwners)
        bundles.insert(bundle);
    std::set<std::string> groups;
    for (const std::string& bundle : bundles)
        groups.insert(groupKey(settings, bundle));
    return groups;
}

}  // namespace

// Works on a copy of the stored additions: the catalog observes the scan in that copy, and the
// copy is written back when something differs. Groups the catalog returns get the collected
// position in the active profile. The first-run sheet is queued last, after both saves have
// succeeded.
void AppController::observeNewIcons(const std::vector<BarItemPtr>& scanned)
{
    const Settings& settings = store_.value();
    MenuExtensions extensions = settings.additions.value_or(MenuExtensions{});

    std::vector<NewIconRecord> records;
    std::set<std::string> seen;
    for (const BarItemPtr& item : scanned) {
        const std::string group = groupKey(settings, item->bundleID);
        // The insert into `seen` stands last in the chain, so a skipped item does not use up its
        // group: with a placeholder followed by a real icon of the same group, the record comes
        // from the real icon, and a further icon of that group is dropped.
        if (item->isPlaceholder || item->isPending || !visibility_.canManage(group) || !seen.insert(group).second)
            continue;
        const auto location = platform_.workspace.urlForApplication(group);
        records.push_back({group, item->owner, location ? std::optional(location->string()) : std::nullopt});
    }
    // Taken before the save, because the positions written there change what `collectedItems`
    // returns.
    const std::vector<BarItemPtr> before = collectedItems(settings, items_, {});
    const std::vector<std::string> toCollect = extensions.catalog.observe(records, configuredGroups(settings), extensions.newIconPolicy);
    // An existing user is not offered the first-run organization.
    if (store_.hadSavedSettings() && !settings.additions)
        extensions.onboardingComplete = true;
    // The catalog was seeded (now, or by an earlier start that never got to the offer) and the
    // first-run organization has not been offered yet.
    const bool offerFirstRun = extensions.catalog.seeded && !extensions.onboardingComplete;
    // An unchanged catalog normally ends the scan without a write. A pending first-run offer still
    // goes on, even when the copy equals what is stored, or a catalog seeded by an earlier start
    // would never lead to the offer.
    if (settings.additions && *settings.additions == extensions && toCollect.empty() && !offerFirstRun)
        return;

    // The catalog and the positions go into one update, so a group is not recorded as seen in one
    // save and placed in another. The sections are set before `appendNewlyCollected` runs on the
    // same settings.
    const bool saved = store_.update([&](Settings& changed) {
        changed.additions = extensions;
        for (const std::string& group : toCollect)
            activeProfile(changed).sections[group] = std::string(positionCollected);
        if (!toCollect.empty())
            appendNewlyCollected(changed, items_, before);
    });
    if (!saved) {
        status_.setMessage(QStringLiteral("未能保存新图标记录"));
        return;
    }
    if (!offerFirstRun)
        return;
    // Offered at most once per settings file: marked before it shows, so cancelling it or
    // quitting meanwhile does not bring it back. When the mark cannot be saved, the sheet waits
    // for a later scan.
    if (!store_.update([](Settings& changed) { changed.additions->onboardingComplete = true; }))
        return;
    QPointer<AppController> self(this);
    platform_.dispatch.async([self] {
        if (self)
            self->openBatchSheet(QStringLiteral("首次整理菜单栏"), true);
    });
}

// Returns false when the batch is refused or not saved, true once it is stored. A request for
// access may still follow after a true result.
bool AppController::applyOrganizationPositions(const std::map<std::string, std::string>& positions, const std::set<std::string>& handled,
                                               std::optional<NewIconPolicy> policy)
{
    // The whole batch is checked before anything is written: one bundle that cannot be managed, or
    // one unknown position, refuses all of it.
    for (const auto& [bundle, position] : positions)
        if (!visibility_.canManage(bundle) || std::find(categories.begin(), categories.end(), position) == categories.end())
            return false;
    // An empty map skips this check, so marking icons as handled or changing the policy works
    // without the permission.
    if (!positions.empty() && (!accessibilityTrusted() || !visibility_.isAvailable())) {
        status_.setMessage(QStringLiteral("请先开启设备控制权限"));
        return false;
    }
    const std::vector<BarItemPtr> before = collectedItems(store_.value(), items_, {});
    // Counted before the save, since afterwards each stored section would equal its entry. Of
    // three entries with one already in place, two count as moved.
    const auto moved = std::count_if(positions.begin(), positions.end(),
                                     [&](const auto& entry) { return section(store_.value(), entry.first) != entry.second; });
    const bool saved = features_->savedChanges.save([&](Settings& settings) {
        for (const auto& [bundle, position] : positions)
            activeProfile(settings).sections[bundle] = position;
        appendNewlyCollected(settings, items_, before);
        std::set<std::string> known = handled;
        for (const auto& [bundle, position] : positions)
            known.insert(groupKey(settings, bundle));
        markKnown(settings, known);
        if (policy && settings.additions)
            settings.additions->newIconPolicy = *policy;
    });
    if (!saved)
        return false;
    applyNativeVisibility();
    const QString movedText = QStringLiteral("已更新 %1 个应用的位置").arg(moved);
    if (handled.empty())
        status_.reportOutcome(moved > 0 ? movedText : QStringLiteral("应用的位置没有变化"));
    else
        status_.reportOutcome(QStringLiteral("已处理 %1 个新图标").arg(handled.size())
                              + (moved > 0 ? QStringLiteral("，") + movedText : QString()));
    // Choices that take an icon out of the menu bar need the grant: ask for it once the sheet has
    // closed; the refresh after a grant applies them.
    const bool conceals = std::any_of(positions.begin(), positions.end(), [](const auto& entry) { return entry.second != positionShown; });
    if (conceals && !visibility_.hasAccess()) {
        QPointer<AppController> self(this);
        platform_.dispatch.async([self] {
            // Asked again when the task runs: the controller may have begun to quit, or access may
            // have been granted, since it was queued.
            if (self && !self->terminated_ && !self->visibility_.hasAccess())
                self->enableCollection();
        });
    }
    return true;
}

// Looks for icons of added applications that await their first one and are set to be collected.
// The scan runs in the background; the result returns through `dispatch.async`, and the controller
// is not used in between.
void AppController::scanFirstAddedIcons(const std::set<std::string>& bundles)
{
    const Settings& settings = store_.value();
    std::set<std::string> candidates;
    for (const std::string& bundle : bundles)
        if (awaitingFirstIcon(settings, bundle) && section(settings, bundle) == positionCollected)
            candidates.insert(bundle);
    if (candidates.empty() || !visibility_.isAvailable() || !accessibilityTrusted())
        return;

    QPointer<AppController> self(this);
    const Scanner::Services services{platform_.accessibility, platform_.workspace, platform_.systemInfo};
    Dispatch& dispatch = platform_.dispatch;
    dispatch.background(QueuePriority::userInitiated, [self, services, candidates, &dispatch] {
        std::vector<BarItemPtr> found;
        for (const std::string& bundle : candidates) {
            auto scanned = Scanner::scan(services, bundle);
            found.insert(found.end(), scanned.begin(), scanned.end());
        }
        if (found.empty())
            return;
        dispatch.async([self, found = std::move(found)] {
            if (self)
                self->adoptFirstAddedIcons(found);
        });
    });
}

void AppController::adoptFirstAddedIcons(std::vector<BarItemPtr> found)
{
    // An application may have quit while the scan ran; its icons are dropped before anything is
    // recorded.
    std::erase_if(found, [this](const BarItemPtr& item) { return !runningBundleIDs_.contains(item->bundleID); });
    if (found.empty())
        return;
    if (!store_.update([&](Settings& settings) { recordAddedIcons(settings, found); })) {
        // Not recorded, so not adopted: the next look tries again.
        status_.setMessage(QStringLiteral("未能保存新图标记录"));
        return;
    }
    std::set<std::string> keys;
    std::set<std::string> bundles;
    for (const BarItemPtr& item : found) {
        keys.insert(item->key);
        bundles.insert(item->bundleID);
    }
    // Entries with a key just found are removed so that no icon is listed twice, and placeholders
    // of the same bundles give way to the real icons. Other real icons of those bundles stay.
    std::erase_if(items_, [&](const BarItemPtr& item) {
        return keys.contains(item->key) || (item->isPlaceholder && bundles.contains(item->bundleID));
    });
    items_.insert(items_.end(), found.begin(), found.end());
    // Restores the left-to-right order after the append; icons with an equal x keep their relative
    // order.
    std::stable_sort(items_.begin(), items_.end(), [](const BarItemPtr& a, const BarItemPtr& b) { return a->frame.x < b->frame.x; });
    applyNativeVisibility();
    updateFilter();
    updatePanel();
}

}  // namespace lilanbao
