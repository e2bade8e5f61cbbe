// The refresh cycle: background scans, merging, placeholders, and reacting to launches and quits.
#include "controller/app_controller.h"

#include "layout/added_applications.h"
#include "layout/concealment.h"
#include "layout/manageable.h"
#include "layout/positions.h"
#include "menubar/scanner.h"
#include "platform/accessibility.h"
#include "platform/displays.h"
#include "settings/item_key.h"

#include <algorithm>

namespace lilanbao {
namespace {

// Seconds. The first value gathers a burst of workspace changes into one pass; the second is the
// wait before added applications are searched for icons again.
constexpr double workspaceCoalescing = 0.4;
constexpr double addedIconsRecheck = 0.6;

}  // namespace

// Starts one scan: the bar is read on a background queue and the result returns to completeScan on
// the main queue, which rebuilds the list and updates the views.
void AppController::refresh()
{
    // A refused request is not lost: admit records it, and completeScan starts another refresh
    // when the running scan ends.
    if (!refreshCycle_.admit())
        return;
    const std::int64_t generation = refreshCycle_.nextGeneration();

    // Without the switches or the permission, the list is emptied and the views still follow.
    // started is not reached, so no scan counts as running and the next refresh is admitted.
    if (!visibility_.isAvailable() || !accessibilityTrusted()) {
        scan_.clear();
        features_->itemList.updateFilter();
        features_->drawer.updatePanel();
        features_->collectionSwitches.applyNativeVisibility();
        return;
    }

    refreshCycle_.started(platform_.dispatch.uptime());
    // Gives the table something to show before the scan returns, when it has not been drawn or
    // there are no items yet.
    if (!features_->itemList.tableDrawn() || scan_.empty())
        features_->itemList.updateFilter();

    // The background block touches only the ports (which outlive the controller) and copies.
    QPointer<AppController> self(this);
    const Scanner::Services services{platform_.accessibility, platform_.workspace, platform_.systemInfo};
    const std::string own = platform_.systemInfo.ownBundleIdentifier().value_or("");
    Dispatch& dispatch = platform_.dispatch;
    dispatch.background(QueuePriority::userInitiated, [self, services, own, &dispatch, generation] {
        std::vector<BarItemPtr> scanned = Scanner::scan(services);
        std::erase_if(scanned, [&](const BarItemPtr& item) { return !canManage(item->bundleID, own); });
        // The lambda is mutable so that the scanned vector can be moved on into completeScan
        // instead of copied.
        dispatch.async([self, generation, scanned = std::move(scanned)]() mutable {
            if (self)
                self->completeScan(generation, std::move(scanned));
        });
    });
}

// The key is derived from the bundle ID, so the same application gets the same key in each scan.
// No frame is set here, so the sort in listedItems sees the default position.
BarItemPtr AppController::makePlaceholder(const std::string& bundleID, const std::string& name, std::optional<Icon> icon,
                                          AccessibilityElement element) const
{
    auto item = std::make_shared<BarItem>();
    item->key = BarItem::placeholderKey(bundleID);
    item->title = name;
    item->owner = name;
    item->bundleID = bundleID;
    item->icon = std::move(icon);
    item->element = std::move(element);
    item->isPlaceholder = true;
    return item;
}

// Builds the list in layers: the scanned icons, earlier items whose switch is off, placeholders
// for running applications without an item, then placeholders for hidden applications still
// absent. It changes no state, and reads scan_ as the previous list.
std::vector<BarItemPtr> AppController::listedItems(const std::vector<BarItemPtr>& scanned,
                                                   const std::vector<RunningApplication>& running) const
{
    std::set<std::string> runningIDs;
    for (const RunningApplication& app : running)
        if (app.bundleIdentifier)
            runningIDs.insert(*app.bundleIdentifier);
    const Settings& settings = store_.value();
    const std::set<std::string> hidden = hiddenBundles(settings, platform_.systemInfo.ownBundleIdentifier().value_or(""));

    // Items the scanner can no longer see because their switch is off stay, with their last
    // element and frame, while their application runs.
    std::set<std::string> scannedKeys;
    std::set<std::string> scannedBundles;
    for (const BarItemPtr& item : scanned) {
        scannedKeys.insert(item->key);
        scannedBundles.insert(item->bundleID);
    }
    std::vector<BarItemPtr> list = scanned;
    for (const BarItemPtr& item : scan_.items()) {
        // Three signs count as switched off: hidden by the settings, hidden in the bar now, or
        // temporarily revealed. The last keeps an item listed while its icon is allowed back but
        // not yet seen by a scan.
        const bool switchedOff = hidden.contains(item->bundleID) || visibility_.hiddenBundles().contains(item->bundleID)
            || features_->temporaryReveals.state().allowedBundle() == item->bundleID;
        // An old placeholder is dropped once the scan finds a real icon of the same application,
        // otherwise both would be listed.
        if (switchedOff && runningIDs.contains(item->bundleID) && !scannedKeys.contains(item->key)
            && !(item->isPlaceholder && scannedBundles.contains(item->bundleID)))
            list.push_back(item);
    }
    std::set<std::string> present;
    for (const BarItemPtr& item : list)
        present.insert(item->bundleID);

    // A section key can name a single icon, so it is cut down to its bundle: one collected icon is
    // enough to qualify the application for a placeholder.
    std::set<std::string> collected;
    for (const auto& [key, position] : activeProfile(settings).sections)
        if (normalizedPosition(position) == positionCollected)
            collected.insert(std::string(bundlePart(key)));

    for (const RunningApplication& app : running) {
        if (!app.bundleIdentifier || !visibility_.canManage(*app.bundleIdentifier))
            continue;
        const std::string& bundle = *app.bundleIdentifier;
        if (isExcluded(settings, bundle))
            continue;
        // An added application is judged by its own position and gets no placeholder while its
        // first icon is awaited. Others qualify when something of theirs is collected or the
        // bundle is hidden.
        bool qualifies;
        if (isAdded(settings, bundle)) {
            const std::string position = section(settings, bundle);
            qualifies = !awaitingFirstIcon(settings, bundle) && (position == positionCollected || position == positionHidden);
        } else {
            qualifies = collected.contains(bundle) || hidden.contains(bundle);
        }
        // The insert both tests and records the bundle, so two processes of one application give
        // one placeholder. It comes second so that an application that does not qualify is not
        // marked present.
        if (qualifies && present.insert(bundle).second)
            list.push_back(
                makePlaceholder(bundle, app.localizedName.value_or(bundle), app.icon, platform_.accessibility.applicationElement(app.pid)));
    }

    // These have no item so far, often because they are not running. The name comes from the file,
    // so Example.app is listed as Example, and the bundle ID serves when no location is found.
    for (const std::string& bundle : hidden) {
        if (present.contains(bundle) || isAdded(settings, bundle))
            continue;
        const auto location = platform_.workspace.urlForApplication(bundle);
        const std::string name = location ? location->stem().string() : bundle;
        std::optional<Icon> icon = location ? platform_.workspace.iconForFile(*location) : std::nullopt;
        list.push_back(makePlaceholder(bundle, name, std::move(icon), platform_.accessibility.systemWideElement()));
    }

    // Left to right as in the bar, with retained items at their last known x. The stable sort
    // keeps items with equal x in the order they were added.
    std::stable_sort(list.begin(), list.end(), [](const BarItemPtr& a, const BarItemPtr& b) { return a->frame.x < b->frame.x; });
    return list;
}

void AppController::completeScan(std::int64_t generation, std::vector<BarItemPtr> scanned)
{
    // A stale result is dropped before it can touch the list or the views.
    if (!refreshCycle_.finished(generation))
        return;

    const std::vector<RunningApplication> running = platform_.workspace.runningApplications();
    features_->addedApplications.updateAddedAppOwners(running);

    // Checked first, so an ordinary scan does not copy the settings. An icon that cannot be
    // recorded stays awaited, and so shown, until a later scan records it; the failure needs no
    // message of its own.
    if (hasUnrecordedAddedIcons(store_.value(), scanned)) {
        [[maybe_unused]] const bool recorded = store_.update([&](Settings& settings) { recordAddedIcons(settings, scanned); });
    }
    // listedItems must run before the replacement, because it takes the retained items from the
    // old list. The later updates then work from the new one.
    scan_.replace(listedItems(scanned, running));
    scannedOn_ = menuBarDisplay();
    features_->iconsThatDoNotFit.update();

    // Gets the raw scan, not the merged list, so placeholders and retained items are not taken for
    // new icons.
    features_->newIcons.observeNewIcons(scanned);
    features_->itemList.updateFilter();
    features_->drawer.updatePanel();
    features_->collectionSwitches.applyNativeVisibility();

    // Comes last, so the finished scan is fully applied first. However many requests arrived
    // meanwhile, they lead to one more refresh.
    if (refreshCycle_.takeRequest())
        refresh();
}

// With changes at 0, 0.1 and 0.3 seconds, one pass runs at 0.4. It reads the running applications
// when it fires, so the later changes are included.
void AppController::scheduleWorkspaceRefresh()
{
    QPointer<AppController> self(this);
    refreshCycle_.coalesce(platform_.dispatch, workspaceCoalescing, [self] {
        if (self)
            self->runningApplicationsChanged();
    });
}

void AppController::runningApplicationsChanged()
{
    const std::vector<RunningApplication> running = platform_.workspace.runningApplications();
    std::set<std::string> ids;
    std::map<int, std::string> processes;
    for (const RunningApplication& app : running) {
        if (!app.bundleIdentifier)
            continue;
        ids.insert(*app.bundleIdentifier);
        processes[app.pid] = *app.bundleIdentifier;
    }

    // Comparing process IDs as well as bundles catches a restart: if a bundle moves from process
    // 100 to 200, the set of bundle IDs is the same, yet the bundle counts as changed.
    std::set<std::string> changed;
    for (const auto& [pid, bundle] : processes)
        if (const auto old = runningProcesses_.find(pid); old == runningProcesses_.end() || old->second != bundle)
            changed.insert(bundle);
    // The reverse pass finds processes that quit, or whose ID now belongs to a different bundle.
    for (const auto& [pid, bundle] : runningProcesses_)
        if (const auto now = processes.find(pid); now == processes.end() || now->second != bundle)
            changed.insert(bundle);
    if (changed.empty())
        return;

    // Changed bundles that are running now. One that lost a process but still has another is
    // included too.
    std::set<std::string> launched;
    for (const std::string& bundle : changed)
        if (ids.contains(bundle))
            launched.insert(bundle);
    runningBundleIDs_ = ids;
    runningProcesses_ = processes;

    const Settings& settings = store_.value();
    // Bundles whose start or quit affects the list or the switches: those hidden now, those
    // listed, and those the settings hide.
    std::set<std::string> relevant = visibility_.hiddenBundles();
    for (const BarItemPtr& item : scan_.items())
        relevant.insert(item->bundleID);
    for (const std::string& bundle : hiddenBundles(settings, platform_.systemInfo.ownBundleIdentifier().value_or("")))
        relevant.insert(bundle);

    const bool added = std::any_of(changed.begin(), changed.end(), [&](const std::string& bundle) { return isAdded(settings, bundle); });
    // An application with the prohibited activation policy does not cause a scan by this test
    // alone.
    const bool regular = std::any_of(running.begin(), running.end(), [&](const RunningApplication& app) {
        return app.bundleIdentifier && launched.contains(*app.bundleIdentifier) && app.activationPolicy != ActivationPolicy::prohibited;
    });
    const bool agent = changed.contains(std::string(NativeVisibility::menuBarAgent));
    const bool meetsRelevant =
        std::any_of(changed.begin(), changed.end(), [&](const std::string& bundle) { return relevant.contains(bundle); });

    // Added applications come first, as their owners and icons need extra work. The search runs at
    // once and again after 0.6 seconds, for an icon that appears later than its process.
    if (added) {
        features_->addedApplications.updateAddedAppOwners(running);
        features_->collectionSwitches.applyNativeVisibility();
        features_->itemList.updateFilter();
        features_->newIcons.scanFirstAddedIcons(launched);
        QPointer<AppController> self(this);
        platform_.dispatch.after(addedIconsRecheck, [self, launched] {
            if (self)
                self->features_->newIcons.scanFirstAddedIcons(launched);
        });
        refresh();
    } else if (meetsRelevant || regular || agent) {
        features_->addedApplications.updateAddedAppOwners(running);
        // A launch that is merely regular needs a new scan but no immediate switch update;
        // completeScan applies the switches anyway.
        if (meetsRelevant || agent)
            features_->collectionSwitches.applyNativeVisibility();
        refresh();
    }
}

std::optional<Display> AppController::menuBarDisplay() const
{
    const auto displays = platform_.displays.activeDisplays();
    // The main display has its origin at (0, 0) in global coordinates. If none matches, the first
    // display is used, and with no displays the result is empty.
    for (const Display& display : displays)
        if (display.bounds.x == 0 && display.bounds.y == 0)
            return display;
    return displays.empty() ? std::nullopt : std::optional<Display>(displays.front());
}

void AppController::configurationChanged()
{
    // Profiles are reloaded first so that the updates below work from them. The current items are
    // redrawn at once, and the refresh then brings in a new scan.
    features_->profiles.reloadProfiles();
    features_->itemList.updateFilter();
    features_->drawer.updatePanel();
    features_->collectionSwitches.applyNativeVisibility();
    refresh();
}

// Takes in icons found outside the refresh cycle, without starting a scan or changing its
// generation. The switches are applied before the list and the drawer are updated.
void AppController::adoptIcons(const std::vector<BarItemPtr>& found)
{
    scan_.adopt(found);
    features_->collectionSwitches.applyNativeVisibility();
    features_->itemList.updateFilter();
    features_->drawer.updatePanel();
}

}  // namespace lilanbao
