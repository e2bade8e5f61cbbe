/*
 * Works out which applications of a scan are new and records the first icons of added
 * applications. A scan is reduced to one record per group and run through a copy of the catalog;
 * the outcome is saved together with the positions it causes, and only then may the first-run
 * sheet open. The second path gathers icons in the background, comes back through the dispatcher
 * and reports them once they are stored. A failed save ends either path before its follow-up.
 */
#include "features/new_icons.h"

#include "features/organization_sheets.h"
#include "features/status_reports.h"
#include "layout/added_applications.h"
#include "layout/ordering.h"
#include "layout/positions.h"
#include "menubar/scanner.h"
#include "platform/accessibility.h"
#include "platform/dispatch.h"
#include "platform/workspace.h"
#include "settings/store.h"

#include <algorithm>

namespace lilanbao {
namespace {

// Applications the user has already placed somewhere, as group keys.
std::set<std::string> configuredGroups(const Settings& settings)
{
    // Every profile counts, not just the active one, so an application placed or excluded in
    // another profile is already configured.
    std::set<std::string> bundles;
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
    // Mapped to groups because the scan's records carry group keys too; plain bundle names might
    // not match them.
    for (const std::string& bundle : bundles)
        groups.insert(groupKey(settings, bundle));
    return groups;
}

}  // namespace

NewIcons::NewIcons(Services services, Questions questions, Consequences consequences)
    : services_(services)
    , questions_(std::move(questions))
    , consequences_(std::move(consequences))
{
}

void NewIcons::observeNewIcons(const std::vector<BarItemPtr>& scanned)
{
    const Settings& settings = services_.store.value();
    // A copy, so the store still holds the old state for the comparison below, and after a failed
    // save the next scan starts again from the old catalog.
    MenuExtensions extensions = settings.additions.value_or(MenuExtensions{});

    std::vector<NewIconRecord> records;
    std::set<std::string> seen;
    for (const BarItemPtr& item : scanned) {
        const std::string group = groupKey(settings, item->bundleID);
        // The insertion comes last, so a skipped item does not use up its group: if the first of
        // three icons is pending, the second gives the record and the third is dropped.
        if (item->isPlaceholder || item->isPending || !questions_.canManage(group) || !seen.insert(group).second)
            continue;
        const auto location = services_.workspace.urlForApplication(group);
        records.push_back({group, item->owner, location ? std::optional(location->string()) : std::nullopt});
    }
    // Taken before the update, while the newly collected groups still lack their positions, so it
    // shows the collection as it was.
    const std::vector<BarItemPtr> before = collectedItems(settings, services_.scan.items(), {});
    const std::vector<std::string> toCollect = extensions.catalog.observe(records, configuredGroups(settings), extensions.newIconPolicy);
    // An existing user is not offered the first-run organization.
    if (services_.store.hadSavedSettings() && !settings.additions)
        extensions.onboardingComplete = true;
    // The catalog was seeded (now, or by an earlier start that never got to the offer) and the
    // first-run organization has not been offered yet.
    const bool offerFirstRun = extensions.catalog.seeded && !extensions.onboardingComplete;
    // Without stored additions this falls through even when nothing is new, so that they get
    // written.
    if (settings.additions && *settings.additions == extensions && toCollect.empty() && !offerFirstRun)
        return;

    // The catalog and the positions go into one update, so an icon is not remembered as seen
    // without also being collected.
    const bool saved = services_.store.update([&](Settings& changed) {
        changed.additions = extensions;
        for (const std::string& group : toCollect)
            activeProfile(changed).sections[group] = std::string(positionCollected);
        if (!toCollect.empty())
            appendNewlyCollected(changed, services_.scan.items(), before);
    });
    if (!saved) {
        services_.status.setMessage(QStringLiteral("未能保存新图标记录"));
        return;
    }
    if (!offerFirstRun)
        return;
    // Offered at most once per settings file: marked before it shows, so cancelling it or
    // quitting meanwhile does not bring it back. When the mark cannot be saved, the sheet waits
    // for a later scan.
    if (!services_.store.update([](Settings& changed) { changed.additions->onboardingComplete = true; }))
        return;
    services_.dispatch.async([this, life = life_.watch()] {
        if (life.alive())
            services_.sheets.openBatchSheet(QStringLiteral("首次整理菜单栏"), true);
    });
}

void NewIcons::scanFirstAddedIcons(const std::set<std::string>& bundles)
{
    const Settings& settings = services_.store.value();
    std::set<std::string> candidates;
    for (const std::string& bundle : bundles)
        if (awaitingFirstIcon(settings, bundle) && section(settings, bundle) == positionCollected)
            candidates.insert(bundle);
    if (candidates.empty() || !questions_.canSwitch())
        return;

    const Scanner::Services services{services_.accessibility, services_.workspace, services_.systemInfo};
    Dispatch& dispatch = services_.dispatch;
    // The task works on captured values and a direct reference to the dispatcher, so it reads no
    // member in the background; `this` is used only after the liveness check in the inner call.
    dispatch.background(QueuePriority::userInitiated, [this, life = life_.watch(), services, candidates, &dispatch] {
        std::vector<BarItemPtr> found;
        for (const std::string& bundle : candidates) {
            auto scanned = Scanner::scan(services, bundle);
            found.insert(found.end(), scanned.begin(), scanned.end());
        }
        if (found.empty())
            return;
        dispatch.async([this, life, found = std::move(found)] {
            if (life.alive())
                adoptFirstAddedIcons(found);
        });
    });
}

void NewIcons::adoptFirstAddedIcons(std::vector<BarItemPtr> found)
{
    // An application can quit while the scan runs; its icons are dropped here rather than
    // recorded.
    std::erase_if(found, [this](const BarItemPtr& item) { return !questions_.running(item->bundleID); });
    if (found.empty())
        return;
    if (!services_.store.update([&](Settings& settings) { recordAddedIcons(settings, found); })) {
        // Not recorded, so not adopted: the next look tries again.
        services_.status.setMessage(QStringLiteral("未能保存新图标记录"));
        return;
    }
    consequences_.adopted(std::move(found));
}

}  // namespace lilanbao
