#include "features/menu_bar_scans.h"

#include "layout/added_applications.h"
#include "layout/concealment.h"
#include "layout/manageable.h"
#include "layout/positions.h"
#include "menubar/scanner.h"
#include "platform/accessibility.h"
#include "platform/dispatch.h"
#include "platform/system_info.h"
#include "settings/item_key.h"
#include "settings/store.h"
#include "visibility/native_visibility.h"

#include <algorithm>

namespace lilanbao {
namespace {

constexpr double firstScanDelay = 1.0;
constexpr double refreshInterval = 15.0;
constexpr double refreshTolerance = 2.0;
// How long after the last scan the repeating check scans again: sooner while a view shows the
// icons (seconds).
constexpr double visibleThreshold = 15.0;
constexpr double idleThreshold = 90.0;
constexpr double addedIconsRecheck = 0.6;

BarItemPtr makePlaceholder(const std::string& bundleID, const std::string& name, std::optional<Icon> icon, AccessibilityElement element)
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

}  // namespace

MenuBarScans::MenuBarScans(Services services, Questions questions, Consequences consequences)
    : services_(services)
    , questions_(std::move(questions))
    , consequences_(std::move(consequences))
{
}

const std::vector<RunningApplication>& MenuBarScans::running()
{
    if (!runningRead_ || workspaceChangePending_) {
        running_ = services_.workspace.runningApplications();
        runningRead_ = true;
    }
    return running_;
}

void MenuBarScans::start()
{
    running_ = services_.workspace.runningApplications();
    runningRead_ = true;
    for (const RunningApplication& app : running_) {
        if (!app.bundleIdentifier)
            continue;
        runningBundleIDs_.insert(*app.bundleIdentifier);
        runningProcesses_[app.pid] = *app.bundleIdentifier;
    }
    consequences_.runningRead(running_);

    Dispatch& dispatch = services_.dispatch;
    workspaceObservation_ = services_.workspace.observeRunningApplications([this, life = life_.watch(), &dispatch] {
        dispatch.async([this, life] {
            if (!life.alive())
                return;
            // Icons may be going or coming until the change has been looked at.
            workspaceChangePending_ = true;
            consequences_.applicationsChanging();
            scheduleWorkspaceRefresh();
        });
    });
}

void MenuBarScans::beginScanning()
{
    services_.dispatch.after(firstScanDelay, [this, life = life_.watch()] {
        if (!life.alive())
            return;
        consequences_.firstIconsAwaited(runningBundleIDs_);
        refresh();
        consequences_.firstScanStarted();
    });
    cycle_.startTimer(services_.dispatch, refreshInterval, refreshTolerance, [this, life = life_.watch()] {
        if (life.alive())
            check();
    });
}

void MenuBarScans::stop()
{
    cycle_.stop();
    workspaceObservation_.reset();
}

void MenuBarScans::check()
{
    consequences_.checked();
    const double threshold = questions_.viewShown() ? visibleThreshold : idleThreshold;
    if (services_.dispatch.uptime() - cycle_.lastStart() >= threshold)
        refresh();
}

void MenuBarScans::refresh()
{
    if (!cycle_.admit())
        return;
    const std::int64_t generation = cycle_.nextGeneration();

    if (!services_.visibility.isAvailable() || !questions_.trusted()) {
        snapshot_.clear();
        consequences_.cleared();
        return;
    }

    cycle_.started(services_.dispatch.uptime());
    consequences_.scanStarted();

    // The background block touches only the ports (which outlive the features) and copies.
    const Scanner::Services scanner{services_.accessibility, services_.workspace, services_.systemInfo};
    const std::string own = services_.systemInfo.ownBundleIdentifier().value_or("");
    Dispatch& dispatch = services_.dispatch;
    // The running applications as this change left them: a launch or quit after this is heard of
    // and scanned for again.
    dispatch.background(QueuePriority::userInitiated,
                        [this, life = life_.watch(), scanner, own, &dispatch, generation, running = this->running()] {
                            std::vector<BarItemPtr> scanned = Scanner::scan(scanner, std::nullopt, std::nullopt, &running);
                            std::vector<BarItemPtr> unmanaged;
                            std::erase_if(scanned, [&](const BarItemPtr& item) {
                                if (canManage(item->bundleID, own))
                                    return false;
                                unmanaged.push_back(item);
                                return true;
                            });
                            // Where the system draws them, looked at with the rest: a hit test each, which may wait
                            // a quarter of a second for an application that does not answer.
                            std::set<std::string> undrawn = Scanner::undrawn(scanner.accessibility, scanned);
                            dispatch.async([this, life, generation, scanned = std::move(scanned), undrawn = std::move(undrawn),
                                            unmanaged = std::move(unmanaged)]() mutable {
                                if (life.alive())
                                    completeScan(generation, std::move(scanned), std::move(undrawn), std::move(unmanaged));
                            });
                        });
}

void MenuBarScans::refreshIfDisplayChanged()
{
    if (menuBarDisplay() != scannedOn_ && !cycle_.inFlight())
        refresh();
}

std::vector<BarItemPtr> MenuBarScans::listedItems(const std::vector<BarItemPtr>& scanned,
                                                  const std::vector<RunningApplication>& running) const
{
    std::set<std::string> runningIDs;
    for (const RunningApplication& app : running)
        if (app.bundleIdentifier)
            runningIDs.insert(*app.bundleIdentifier);
    const Settings& settings = services_.store.value();
    const NativeVisibility& visibility = services_.visibility;
    const std::set<std::string> hidden = hiddenBundles(settings, services_.systemInfo.ownBundleIdentifier().value_or(""));
    const std::optional<std::string> revealed = questions_.revealedBundle();

    // Items the scanner can no longer see because their switch is off stay, with their last
    // element and frame, while their application runs.
    std::set<std::string> scannedKeys;
    std::set<std::string> scannedBundles;
    for (const BarItemPtr& item : scanned) {
        scannedKeys.insert(item->key);
        scannedBundles.insert(item->bundleID);
    }
    std::vector<BarItemPtr> list = scanned;
    for (const BarItemPtr& item : snapshot_.items()) {
        const bool switchedOff =
            hidden.contains(item->bundleID) || visibility.hiddenBundles().contains(item->bundleID) || revealed == item->bundleID;
        if (switchedOff && runningIDs.contains(item->bundleID) && !scannedKeys.contains(item->key)
            && !(item->isPlaceholder && scannedBundles.contains(item->bundleID)))
            list.push_back(item);
    }
    std::set<std::string> present;
    for (const BarItemPtr& item : list)
        present.insert(item->bundleID);

    std::set<std::string> collected;
    for (const auto& [key, position] : activeProfile(settings).sections)
        if (normalizedPosition(position) == positionCollected)
            collected.insert(std::string(bundlePart(key)));

    for (const RunningApplication& app : running) {
        if (!app.bundleIdentifier || !visibility.canManage(*app.bundleIdentifier))
            continue;
        const std::string& bundle = *app.bundleIdentifier;
        if (isExcluded(settings, bundle))
            continue;
        bool qualifies;
        if (isAdded(settings, bundle)) {
            const std::string position = section(settings, bundle);
            qualifies = !awaitingFirstIcon(settings, bundle) && (position == positionCollected || position == positionHidden);
        } else {
            qualifies = collected.contains(bundle) || hidden.contains(bundle);
        }
        if (qualifies && present.insert(bundle).second)
            list.push_back(
                makePlaceholder(bundle, app.localizedName.value_or(bundle), app.icon, services_.accessibility.applicationElement(app.pid)));
    }

    for (const std::string& bundle : hidden) {
        if (present.contains(bundle) || isAdded(settings, bundle))
            continue;
        const auto location = services_.workspace.urlForApplication(bundle);
        const std::string name = location ? location->stem().string() : bundle;
        std::optional<Icon> icon = location ? services_.workspace.iconForFile(*location) : std::nullopt;
        list.push_back(makePlaceholder(bundle, name, std::move(icon), services_.accessibility.systemWideElement()));
    }

    std::stable_sort(list.begin(), list.end(), [](const BarItemPtr& a, const BarItemPtr& b) { return a->frame.x < b->frame.x; });
    return list;
}

void MenuBarScans::completeScan(std::int64_t generation, std::vector<BarItemPtr> scanned, std::set<std::string> undrawn,
                                std::vector<BarItemPtr> unmanaged)
{
    if (!cycle_.finished(generation))
        return;

    // The running applications as the last launch or quit left them: each change is looked at
    // once, when it is handled, not again by every scan.
    const std::vector<RunningApplication>& running = this->running();
    consequences_.runningRead(running);

    // Checked first, so an ordinary scan does not copy the settings. An icon that cannot be
    // recorded stays awaited, and so shown, until a later scan records it; the failure needs no
    // message of its own.
    if (hasUnrecordedAddedIcons(services_.store.value(), scanned)) {
        [[maybe_unused]] const bool recorded = services_.store.update([&](Settings& settings) { recordAddedIcons(settings, scanned); });
    }
    snapshot_.replace(listedItems(scanned, running), generation, std::move(undrawn), std::move(unmanaged));
    scannedOn_ = menuBarDisplay();
    consequences_.scanned(scanned);

    if (cycle_.takeRequest())
        refresh();
}

void MenuBarScans::adopt(const std::vector<BarItemPtr>& found)
{
    snapshot_.adopt(found);
    consequences_.adopted();
}

void MenuBarScans::scheduleWorkspaceRefresh()
{
    cycle_.coalesce(services_.dispatch, workspaceCoalescing, [this, life = life_.watch()] {
        if (life.alive())
            runningApplicationsChanged();
    });
}

void MenuBarScans::runningApplicationsChanged()
{
    running_ = services_.workspace.runningApplications();
    runningRead_ = true;
    workspaceChangePending_ = false;
    const std::vector<RunningApplication>& running = running_;
    std::set<std::string> ids;
    std::map<int, std::string> processes;
    for (const RunningApplication& app : running) {
        if (!app.bundleIdentifier)
            continue;
        ids.insert(*app.bundleIdentifier);
        processes[app.pid] = *app.bundleIdentifier;
    }

    std::set<std::string> changed;
    for (const auto& [pid, bundle] : processes)
        if (const auto old = runningProcesses_.find(pid); old == runningProcesses_.end() || old->second != bundle)
            changed.insert(bundle);
    for (const auto& [pid, bundle] : runningProcesses_)
        if (const auto now = processes.find(pid); now == processes.end() || now->second != bundle)
            changed.insert(bundle);
    if (changed.empty()) {
        consequences_.applicationsSettled(false);
        return;
    }

    std::set<std::string> launched;
    for (const std::string& bundle : changed)
        if (ids.contains(bundle))
            launched.insert(bundle);
    runningBundleIDs_ = ids;
    runningProcesses_ = processes;

    const Settings& settings = services_.store.value();
    std::set<std::string> relevant = services_.visibility.hiddenBundles();
    for (const BarItemPtr& item : snapshot_.items())
        relevant.insert(item->bundleID);
    for (const std::string& bundle : hiddenBundles(settings, services_.systemInfo.ownBundleIdentifier().value_or("")))
        relevant.insert(bundle);

    const bool added = std::any_of(changed.begin(), changed.end(), [&](const std::string& bundle) { return isAdded(settings, bundle); });
    const bool regular = std::any_of(running.begin(), running.end(), [&](const RunningApplication& app) {
        return app.bundleIdentifier && launched.contains(*app.bundleIdentifier) && app.activationPolicy != ActivationPolicy::prohibited;
    });
    const bool agent = changed.contains(std::string(NativeVisibility::menuBarAgent));
    const bool meetsRelevant =
        std::any_of(changed.begin(), changed.end(), [&](const std::string& bundle) { return relevant.contains(bundle); });

    consequences_.applicationsSettled(added || meetsRelevant || regular || agent);
    if (added) {
        consequences_.runningRead(running);
        consequences_.switchesAffected();
        consequences_.listAffected();
        consequences_.firstIconsAwaited(launched);
        services_.dispatch.after(addedIconsRecheck, [this, life = life_.watch(), launched] {
            if (life.alive())
                consequences_.firstIconsAwaited(launched);
        });
        refresh();
    } else if (meetsRelevant || regular || agent) {
        consequences_.runningRead(running);
        if (meetsRelevant || agent)
            consequences_.switchesAffected();
        refresh();
    }
}

std::optional<Display> MenuBarScans::menuBarDisplay() const
{
    const auto displays = services_.displays.activeDisplays();
    for (const Display& display : displays)
        if (display.bounds.x == 0 && display.bounds.y == 0)
            return display;
    return displays.empty() ? std::nullopt : std::optional<Display>(displays.front());
}

}  // namespace lilanbao
