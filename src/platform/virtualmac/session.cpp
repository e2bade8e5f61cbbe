/*
 * Simulates a Mac's menu bar: which applications run, which status items they show, where those
 * stand and what covers them. The scenario holds the wished-for state and `processes` the running
 * one; starting, stopping and syncing bring the second in line with the first, keep the element
 * tree in step and end in `relayout`, which computes the frames. Session methods enter under the
 * mutex, by a plain lock guard for most queries and through `locked` for most changes, and then
 * work on the shared Impl. Observers are not called on the spot: their callbacks are queued in
 * `outbox`, each with a liveness flag that is tested when it runs. Bundles and two preference
 * files live on disk under the virtual home, so switches are read back from there with
 * `reloadSwitches`.
 */
#include "platform/virtualmac/session.h"

#include "platform/posix/posix_file_system.h"
#include "platform/virtualmac/session_state.h"
#include "plist/plist_codec.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace lilanbao::virtualmac {
namespace {

// In points. Item frames and the housing rectangle share it, so both fill the same strip at the
// top of a display.
constexpr double menuBarHeight = 24;

// The housing is centred in the top edge: 200 points on a display 1512 wide at x 0 start at (1512
// - 200) / 2 = 656. An empty rectangle means there is none.
Rect housingOf(const ScenarioDisplay& display)
{
    if (display.notch <= 0)
        return {};
    return {display.bounds.x + (display.bounds.width - display.notch) / 2, display.bounds.y, display.notch, menuBarHeight};
}

// Works byte by byte, so a UTF-8 character becomes one escape per byte ("é" gives "%C3%A9") and a
// space gives "%20". Slashes are kept, which leaves the path's structure readable in the URL.
std::string percentEncodedPath(const std::string& path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char character : path) {
        // `isalnum` is undefined for negative values, and a negative char shifted below would
        // index outside `hex`; bytes from 0x80 up need the unsigned form.
        const auto c = static_cast<unsigned char>(character);
        if (std::isalnum(c) || std::string_view("/-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // High half first, then low half: 0x20 is written as '2' and '0'.
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

// Enough for element text, not for attribute values, since quotes pass unchanged. Each input
// character is looked at once, so the ampersands this adds are not escaped again.
std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- Impl helpers

const ScenarioApplication* Session::Impl::app(const std::string& appId) const
{
    // This program is not among the scenario's applications; its description is a separate member.
    // Pointers returned from the scenario's list go stale as soon as `setScenario` replaces that
    // list.
    if (appId == selfAppID)
        return &self;
    const auto found = applicationIndex.find(appId);
    return found != applicationIndex.end() ? &scenario.applications[found->second] : nullptr;
}

// The scenario and its index must change together, because the index stores positions in
// `applications`. With duplicate ids `emplace` keeps the first position, so later ones cannot be
// found by id.
void Session::Impl::setScenario(Scenario edited)
{
    scenario = std::move(edited);
    applicationIndex.clear();
    for (std::size_t i = 0; i < scenario.applications.size(); ++i)
        applicationIndex.emplace(scenario.applications[i].id, i);
}

// Changes only the wish recorded in the scenario. Callers pair it with `startProcess` or
// `stopProcess`; without it a later `applyScenario` comparison or a saved scenario would disagree
// with what runs. Ids not in the index are ignored.
void Session::Impl::setRunning(const std::string& appId, bool running)
{
    if (const auto found = applicationIndex.find(appId); found != applicationIndex.end())
        scenario.applications[found->second].running = running;
}

// Caches the derived paths by application id, as the executable's URL is asked for each time a
// switch is looked up. An entry is rebuilt when the bundle path or executable name it was made
// from no longer matches.
const Session::Impl::ApplicationPaths& Session::Impl::pathsOf(const ScenarioApplication& application) const
{
    ApplicationPaths& paths = applicationPaths[application.id];
    // The last test tells a filled entry from a fresh one, whose fields could match by chance when
    // there is no bundle path and an empty executable name. This program's URL stays empty, so its
    // entry is rebuilt on each call.
    if (paths.bundlePath == application.bundlePath && paths.executableName == application.executableName
        && !paths.executableFileURL.empty())
        return paths;
    paths.bundlePath = application.bundlePath;
    paths.executableName = application.executableName;
    paths.bundleURL = application.bundlePath ? home / *application.bundlePath : std::filesystem::path();
    // Three cases: this program has no executable path; "Applications/Foo.app" with executable
    // "Foo" gives home/Applications/Foo.app/Contents/MacOS/Foo; a bare executable gives
    // home/usr/local/bin/Foo.
    if (application.id == selfAppID)
        paths.executableURL.reset();
    else if (application.bundlePath)
        paths.executableURL = home / *application.bundlePath / "Contents" / "MacOS" / application.executableName;
    else
        paths.executableURL = home / "usr" / "local" / "bin" / application.executableName;
    paths.executableFileURL =
        paths.executableURL ? "file://" + percentEncodedPath(paths.executableURL->lexically_normal().string()) : std::string();
    return paths;
}

std::filesystem::path Session::Impl::bundleURL(const ScenarioApplication& application) const
{
    return pathsOf(application).bundleURL;
}

std::optional<std::filesystem::path> Session::Impl::executableURL(const ScenarioApplication& application) const
{
    return pathsOf(application).executableURL;
}

std::string Session::Impl::executableFileURL(const ScenarioApplication& application) const
{
    return pathsOf(application).executableFileURL;
}

// The display whose origin is (0, 0) wins wherever it stands in the list, as that is the origin of
// the global space. Failing that, the first one that is online and active is used, and null means
// there is no such display.
const ScenarioDisplay* Session::Impl::mainScenarioDisplay() const
{
    const ScenarioDisplay* chosen = nullptr;
    for (const ScenarioDisplay& display : scenario.displays) {
        if (!display.online || !display.active)
            continue;
        if (display.bounds.x == 0 && display.bounds.y == 0)
            return &display;
        if (!chosen)
            chosen = &display;
    }
    return chosen;
}

std::optional<Display> Session::Impl::mainDisplay() const
{
    const ScenarioDisplay* display = mainScenarioDisplay();
    if (!display)
        return std::nullopt;
    return Display{display->id, display->builtIn, display->bounds, housingOf(*display)};
}

Session::Impl::BarGeometry Session::Impl::barGeometry() const
{
    BarGeometry bar;
    const ScenarioDisplay* display = mainScenarioDisplay();
    // With no usable display the layout still needs a width, so it falls back to the default
    // display's bounds.
    bar.screen = display ? display->bounds : Rect{0, 0, 1512, 982};
    // The front application's menus run from the left edge; on a display with a camera housing
    // no status item is drawn left of the housing, and menus too long for the left side go on
    // right of it, covering status items there.
    const double notch = display ? display->notch : 0;
    // Without a housing both edges meet at the middle of the screen. `relayout` takes the
    // difference of the two as the housing's width, so it then reads 0.
    bar.housingLeft = bar.screen.x + (bar.screen.width - notch) / 2;
    bar.housingRight = bar.housingLeft + notch;
    bar.menusRight = bar.screen.x + frontMenuWidth();
    // Only the part that does not fit moves over. With a housing from 656 to 856 and menus 700
    // wide, 44 points are left over and the menus end at 856 + 44 = 900. The result is therefore
    // either at most `housingLeft` or beyond `housingRight`.
    if (notch > 0 && bar.menusRight > bar.housingLeft)
        bar.menusRight = bar.housingRight + (bar.menusRight - bar.housingLeft);
    return bar;
}

// The front application in effect, not the one wished for: this program's flag overrides the
// scenario, and an id that is unknown or has no process gives the empty string, which stands for
// the Finder.
std::string Session::Impl::frontApplication() const
{
    if (programFront)
        return selfAppID;
    const ScenarioApplication* front = app(scenario.frontApplication);
    return front && processes.byApp(front->id) ? front->id : std::string();
}

// An application without a width of its own, like the Finder, falls back to the scenario's limit.
// The result feeds `barGeometry`, so a change of front application calls for a new layout.
double Session::Impl::frontMenuWidth() const
{
    if (programFront)
        return programMenuWidth;
    const ScenarioApplication* front = app(frontApplication());
    return front && front->menuWidth ? *front->menuWidth : scenario.menuBarLeftLimit;
}

std::uint64_t Session::Impl::menuNode(std::uint64_t item, const std::vector<int>& path, bool isMenu, int pid)
{
    return tree.partOf(item, path, isMenu, Node{isMenu ? NodeKind::menu : NodeKind::menuItem, pid, item, path, 0});
}

bool Session::Impl::switchedOff(const ScenarioApplication& application) const
{
    return controlCenter.switchedOff(application.bundleIdentifier, executableFileURL(application));
}

// This program's item follows `ownItemShown` alone; no switch is looked up for it. For others the
// switch decides, unless the application is set to ignore it.
bool Session::Impl::shouldShowItems(const ScenarioApplication& application) const
{
    if (application.id == selfAppID)
        return ownItemShown;
    return !application.items.empty() && (application.ignoresMenuBarSwitch || !switchedOff(application));
}

// The nodes go first because their ids are held only by the items being cleared. `itemPlaces` is
// left alone, so items created again later take their old places. Callers must see to the new
// layout.
void Session::Impl::dropItems(Process& proc)
{
    for (const ItemState& item : proc.items)
        tree.removeItem(item.node);
    proc.items.clear();
}

// Works all or nothing: it creates the full set when none exist or drops the full set. It does not
// notice a changed number of items, so `applyScenario` drops them first in that case. New items
// have no frame until `relayout` runs.
void Session::Impl::syncItems(Process& proc)
{
    const ScenarioApplication* application = app(proc.appId);
    if (!application)
        return;
    const bool show = shouldShowItems(*application);
    if (!show && !proc.items.empty()) {
        dropItems(proc);
    } else if (show && proc.items.empty()) {
        // This program's description lists no items although it has one, so its count is set here.
        const std::size_t count = application->id == selfAppID ? 1 : application->items.size();
        for (std::size_t i = 0; i < count; ++i) {
            ItemState item;
            item.spec = i;
            item.node = tree.add(Node{NodeKind::statusItem, proc.pid, 0, {}, 0});
            // The system remembers where an item stood: one that comes back (its switch turned on
            // again, its application relaunched) takes its old place; a new one joins at the left.
            const auto [place, added] = itemPlaces.try_emplace({application->id, i}, nextAppearance);
            // The counter moves only for a place not seen before. An item that returns with place
            // 3 keeps 3, and the next new one still gets a higher number than all before it.
            if (added)
                ++nextAppearance;
            item.appeared = place->second;
            proc.items.push_back(item);
            if (application->hostedByAgent) {
                // The window belongs to the agent's process, not to the application that owns the
                // item. Its pid stays 0 when no running process has the agent's bundle identifier.
                Node window{NodeKind::agentWindow, 0, item.node, {}, 0};
                if (const Process* agent = [&]() -> const Process* {
                        for (const Process& p : processes)
                            if (const auto* a = app(p.appId); a && a->bundleIdentifier == menuBarAgentBundleID)
                                return &p;
                        return nullptr;
                    }())
                    window.pid = agent->pid;
                tree.setAgentWindow(item.node, tree.add(window));
            }
        }
    }
}

// Items are created and dropped for all processes before the single layout, since a frame depends
// on everything to its right.
void Session::Impl::syncAllItems()
{
    for (Process& proc : processes)
        syncItems(proc);
    relayout();
}

// Places the items from the right edge leftwards and then decides which are covered. During a
// batch it returns at once, so whoever ends the batch must cause one more layout; `applyScenario`
// does so through `reloadSwitches`.
void Session::Impl::relayout()
{
    if (batching)
        return;
    changed();
    const BarGeometry bar = barGeometry();
    const Rect& screen = bar.screen;
    // The first slot ends 8 points in from the edge: at 1504 on a screen 1512 wide that starts at
    // 0.
    double right = screen.x + screen.width - 8;
    const double notch = bar.housingRight - bar.housingLeft;
    const double housingRight = bar.housingRight;
    const double menusRight = bar.menusRight;

    // Gathers what sorting and placing need in one row. The pointers lead into the live process
    // list, so nothing may add or remove processes or items until the frames are written.
    struct Placed {
        ItemState* item;
        const Process* process;
        const ScenarioApplication* application;
        bool system;
    };
    std::vector<Placed> placed;
    for (Process& proc : processes) {
        const ScenarioApplication* application = app(proc.appId);
        if (!application)
            continue;  // removed from the scenario, its process not stopped yet
        for (ItemState& item : proc.items)
            placed.push_back({&item, &proc, application, application->bundleIdentifier == controlCenterBundleID});
    }
    // System items stay rightmost in their own order; this program's item stands next to them,
    // where a person puts an organizer's icon once (the system remembers it there), so a full bar
    // never hides it; others join from the right by age.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        // The order made here runs from right to left: what sorts first gets the rightmost slot.
        if (a.system != b.system)
            return a.system;
        // Reversed on purpose: the scenario lists system items from left to right, so of items 0,
        // 1 and 2 the last is placed first and stands furthest right.
        if (a.system)
            return a.item->spec > b.item->spec;
        const bool ownA = a.application->id == selfAppID;
        const bool ownB = b.application->id == selfAppID;
        if (ownA != ownB)
            return ownA;
        // A lower number means the item has been known longer, and it stands further right.
        return a.item->appeared < b.item->appeared;
    });
    for (const Placed& entry : placed) {
        // Each item takes the room its process read when it started: its content and the spacing,
        // with its frame centred in that room (at the defaults the frame is the room).
        const double width = entry.application->id == selfAppID ? 24 : entry.application->items[entry.item->spec].width;
        // The spacing comes from the process, not from the current preferences, so neighbouring
        // items may be laid out with different spacing.
        const StatusItemSpacing& spacing = entry.process->spacing;
        const double slot = spacing.slotWidth(width);
        const double frame = spacing.frameWidth(width);
        // With `right` at 1504, a slot of 40 and a frame of 30, x is 1504 - 40 + 5 = 1469, which
        // leaves 5 points on each side.
        entry.item->frame = {right - slot + (slot - frame) / 2, screen.y, frame, menuBarHeight};
        const double x = entry.item->frame.x;
        // If the menus end before the housing, everything starting left of its right edge counts
        // as behind the housing: with 656 to 856, an item at 600 does as well as one at 800. If
        // the menus run past it to 900, they are the limit, and an item at 880 is behind them.
        // Only the left edge is compared, so a partly hidden item counts as covered.
        if (notch > 0 && menusRight <= housingRight)
            entry.item->coveredBy = x < housingRight ? Cover::housing : Cover::none;
        else
            entry.item->coveredBy = x < menusRight ? Cover::menus : Cover::none;
        entry.item->covered = entry.item->coveredBy != Cover::none;
        // Moves on by the slot and not the frame, which keeps the spacing between neighbours.
        right -= slot;
    }
}

// Does nothing for an application that already has a process, so there is at most one per id.
// `registerNow` is false where the caller has already registered a whole group in one go.
void Session::Impl::startProcess(const ScenarioApplication& application, bool registerNow)
{
    if (processes.byApp(application.id))
        return;
    Process& proc = processes.add(application.id);
    // Copied once, at launch. Changing the preference later leaves this process as it is until it
    // is started again.
    proc.spacing = hostGlobals.statusItemSpacing();
    proc.appNode = tree.add(Node{NodeKind::application, proc.pid, 0, {}, 0});
    tree.setApplication(proc.pid, proc.appNode);
    // This program gets an extras menu bar even though its description lists no items, since its
    // item can be shown later.
    const bool hasItems = application.id == selfAppID || !application.items.empty();
    if (hasItems) {
        proc.extrasNode = tree.add(Node{NodeKind::extrasMenuBar, proc.pid, 0, {}, 0});
        int deepest = 0;
        for (const auto& item : application.items)
            deepest = std::max(deepest, item.groupDepth);
        // One group node per nesting level, shared by the items of this process: depths 0, 2 and 1
        // give a deepest level of 2 and so the groups 1 and 2.
        for (int level = 1; level <= deepest; ++level)
            proc.groupNodes[level] = tree.add(Node{NodeKind::group, proc.pid, 0, {}, level});
    }
    const int pid = proc.pid;
    // Comes before `syncItems`, which asks the same Control Center state whether this application
    // is switched off.
    if (registerNow && application.registered && application.id != selfAppID)
        registerApplications({&application});
    syncItems(proc);
    relayout();
    log("launched " + application.name + " pid " + std::to_string(pid));
}

// Leaves the scenario's `running` flag alone; a caller that means a lasting quit clears it with
// `setRunning`, while a relaunch does not.
void Session::Impl::stopProcess(const std::string& appId)
{
    Process* proc = processes.byApp(appId);
    if (!proc)
        return;
    // Everything is taken out of the tree while the process entry still exists, as the entry holds
    // the node ids needed for that.
    dropItems(*proc);
    tree.remove(proc->appNode);
    tree.remove(proc->extrasNode);
    for (const auto& [level, node] : proc->groupNodes)
        tree.remove(node);
    tree.removeApplication(proc->pid);
    // The pid is kept as a copy because the process entry is about to be removed.
    const int pid = proc->pid;
    // `applyScenario` also stops processes whose application has left the scenario; no name can be
    // found for those, so the id is logged.
    const std::string name = app(appId) ? app(appId)->name : appId;
    log("quit " + name + " pid " + std::to_string(pid));
    processes.remove(pid);
    relayout();
}

// The flag is shared between this table and the callbacks in the queue. That lets a queued
// callback find out that its observer has been removed without looking into the session.
std::shared_ptr<std::atomic<bool>> Session::Impl::registerLiveness(std::uint64_t id)
{
    auto live = std::make_shared<std::atomic<bool>>(true);
    observerLiveness[id] = live;
    return live;
}

// The flag is cleared before the entry goes, since queued callbacks hold their own reference to it
// and would otherwise still run.
void Session::Impl::endLiveness(std::uint64_t id)
{
    if (const auto found = observerLiveness.find(id); found != observerLiveness.end()) {
        *found->second = false;
        observerLiveness.erase(found);
    }
}

// Queues a copy of each matching callback, so a queued one stays valid even if its observer entry
// is erased in the meantime.
void Session::Impl::notifyKind(ObserverKind kind)
{
    for (const auto& [id, entry] : observers)
        if (entry.first == kind)
            outbox.push_back([live = observerLiveness[id], callback = entry.second] {
                // Tested when the callback runs and not when it is queued, as the observer may
                // have been removed in between.
                if (live && *live)
                    callback();
            });
}

void Session::Impl::notifyWorkspace()
{
    notifyKind(ObserverKind::workspace);
}

// Selects observers by process and notification name. The element a registration was made for is
// not compared; the callback receives the element that changed. An observer with several matching
// registrations is queued once.
void Session::Impl::notifyAccessibility(int pid, std::uint64_t elementNode, const std::string& notification)
{
    for (const auto& [id, entry] : axObservers) {
        if (entry.pid != pid)
            continue;
        const bool registered =
            std::any_of(entry.registrations.begin(), entry.registrations.end(), [&](const auto& r) { return r.second == notification; });
        if (registered)
            outbox.push_back([live = observerLiveness[id], callback = entry.callback, element = element(elementNode), notification] {
                if (live && *live)
                    callback(element, notification);
            });
    }
}

void Session::Impl::log(std::string text)
{
    events.push_back(std::move(text));
    // Drops the oldest hundred together, so the 501st entry leaves 401 and the front of the list
    // is not shifted on every call after that.
    if (events.size() > 500)
        events.erase(events.begin(), events.begin() + 100);
    changed();
}

// Many changes in a row give one notification. The exchange sets the flag and tells whether it was
// set already, in which case a notification is still waiting.
void Session::Impl::changed()
{
    if (changeQueued->exchange(true))
        return;
    // Queued ahead of the callbacks, so that a change made by one of them finds the flag cleared
    // and queues a new notification. It captures the flag and not the session.
    outbox.push_back([queued = changeQueued] { *queued = false; });
    notifyKind(ObserverKind::change);
}

std::uint64_t Session::Impl::addObserver(ObserverKind kind, std::function<void()> callback)
{
    std::lock_guard lock(mutex);
    const auto id = nextObserver++;
    observers[id] = {kind, std::move(callback)};
    registerLiveness(id);
    return id;
}

// ---------------------------------------------------------------- Control Center file

void Session::Impl::registerApplications(const std::vector<const ScenarioApplication*>& applications)
{
    // Applications without items and those marked as unregistered are left out. This program is
    // too, as its `registered` is false.
    std::vector<ControlCenterFile::Applicant> applicants;
    for (const ScenarioApplication* application : applications)
        if (!application->items.empty() && application->registered)
            applicants.push_back(
                {application->name, application->bundleIdentifier, executableFileURL(*application), application->locationIdentity});
    const auto registration = controlCenter.registerApplications(applicants, scenario.operatingSystemMajorVersion);
    if (registration.unreadable)
        log("tracked list unreadable; nothing registered");
    else if (registration.registered.size() > 3)
        log("registered " + std::to_string(registration.registered.size()) + " applications");
    else
        for (const std::string& name : registration.registered)
            log("registered " + name);
}

// The switches must be read before the items are synced, because `shouldShowItems` goes by them.
// The sync also lays out the bar.
void Session::Impl::reloadSwitches()
{
    controlCenter.reloadSwitches();
    syncAllItems();
}

// ---------------------------------------------------------------- bundles on disk

void Session::Impl::writeBundle(const ScenarioApplication& application) const
{
    // There is no executable path for this program, so nothing is written for it.
    const auto executable = executableURL(application);
    if (!executable)
        return;
    std::error_code error;
    std::filesystem::create_directories(executable->parent_path(), error);
    // An executable that is already there is kept as it is. Errors end up in `error` and do not
    // stop the session; a bundle may then be incomplete on disk.
    if (!std::filesystem::exists(*executable, error)) {
        std::ofstream(*executable) << "#!/bin/sh\n# " << application.name << " (virtual Mac)\n";
        // The temporary stream above has closed the file by now, so the mode is set on the
        // finished script.
        std::filesystem::permissions(*executable, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    }
    if (!application.bundlePath)
        return;
    // Built as text with a fixed key order, so that the same application gives the same bytes and
    // can be compared with the stored file below.
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                        "<plist version=\"1.0\">\n<dict>\n";
    const auto entry = [&](const char* key, const std::string& value) {
        plist += "\t<key>" + std::string(key) + "</key>\n\t<string>" + xmlEscaped(value) + "</string>\n";
    };
    if (application.bundleIdentifier)
        entry("CFBundleIdentifier", *application.bundleIdentifier);
    entry("CFBundleName", application.name);
    entry("CFBundleExecutable", application.executableName);
    entry("CFBundlePackageType", "APPL");
    // Both flags are written only when they apply; a regular application that is not
    // background-only has neither key.
    if (application.backgroundOnly)
        plist += "\t<key>LSBackgroundOnly</key>\n\t<true/>\n";
    if (application.activationPolicy == ActivationPolicy::accessory)
        plist += "\t<key>LSUIElement</key>\n\t<true/>\n";
    plist += "</dict>\n</plist>\n";
    // Written only when it differs: a session starts over the same home again and again, and a
    // rewrite of every bundle's file is most of what starting costs on a busy disk.
    const std::filesystem::path file = home / *application.bundlePath / "Contents" / "Info.plist";
    // The size is compared first and the content read only when it matches. A missing file sets
    // `error` and goes on to the write; a successful call clears what earlier steps left there.
    if (std::filesystem::file_size(file, error) == plist.size() && !error) {
        std::ifstream stored(file, std::ios::binary);
        std::string content(plist.size(), '\0');
        if (stored.read(content.data(), static_cast<std::streamsize>(content.size())) && content == plist)
            return;
    }
    std::ofstream(file) << plist;
}

// ---------------------------------------------------------------- Session

Session::Session(std::filesystem::path home, Scenario scenario, Poster post)
    : impl_(std::make_unique<Impl>(home))
    , home_(std::move(home))
{
    Impl& s = *impl_;
    s.setScenario(std::move(scenario));
    s.post = std::move(post);
    // The id must be in place before `startProcess`, which looks this description up through
    // `app`. It lives outside the scenario, so `scenario()` does not return it.
    s.self.id = selfAppID;
    s.self.name = "理栏宝";
    s.self.bundleIdentifier = std::string("com.lilanbao.app");
    s.self.icon = {"☰", "#0A84FF"};
    s.self.activationPolicy = ActivationPolicy::accessory;
    s.self.registered = false;

    for (const ScenarioApplication& application : s.scenario.applications)
        s.writeBundle(application);
    if (const auto keptAs = s.controlCenter.prepare())
        s.log("unreadable tracked list kept aside as " + *keptAs);
    // Has to come before the first launch, because each process copies its spacing from these
    // preferences.
    if (const auto keptAs = s.hostGlobals.load())
        s.log("unreadable per-host preferences kept aside as " + *keptAs);
    // Applications seen before this session are in the tracked list already.
    std::vector<const ScenarioApplication*> all;
    for (const ScenarioApplication& application : s.scenario.applications)
        all.push_back(&application);
    // One call for all of them, so the launches below pass false and do not register again.
    s.registerApplications(all);
    s.reloadSwitches();

    std::lock_guard lock(s.mutex);
    for (const ScenarioApplication& application : s.scenario.applications)
        if (application.running)
            s.startProcess(application, false);
    // Started after the scenario's applications. It is never put in the tracked list, whatever
    // `registerNow` says.
    s.startProcess(s.self);
    ownPid_ = s.processes.byApp(selfAppID)->pid;
    // The agent has a pid only once it has been started, so this step follows the launches.
    for (const Process& proc : s.processes)
        if (const auto* a = s.app(proc.appId); a && a->bundleIdentifier == menuBarAgentBundleID)
            s.tree.setAgentOverlayOwner(proc.pid);
    // Nobody observes a session being built.
    s.outbox.clear();
    *s.changeQueued = false;
}

// Tasks still queued may outlive the session. They share this flag and test it before they touch
// `this`, as the one queued by `requestQuit` does.
Session::~Session()
{
    *impl_->alive = false;
}

std::filesystem::path Session::controlCenterContainer() const
{
    return impl_->controlCenter.container();
}

std::filesystem::path Session::controlCenterPreferenceFile() const
{
    return impl_->controlCenter.preferenceFile();
}

Scenario Session::scenario() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->scenario;
}

// Hands out the scenario itself and so avoids the copy that `scenario()` makes. The reference is
// good only during the call, while the mutex is held.
void Session::readScenario(const std::function<void(const Scenario&)>& read) const
{
    std::lock_guard lock(impl_->mutex);
    read(impl_->scenario);
}

// Compares the edited scenario with the old one, works out which files, processes and items must
// change, and queues only the notifications that fit. This program's own process keeps running
// throughout.
void Session::applyScenario(const Scenario& edited)
{
    locked(*impl_, [&] {
        Impl& s = *impl_;
        // Must be taken first: it depends on the old scenario and on the processes before any is
        // started or stopped.
        const std::string frontBefore = s.frontApplication();
        // The old scenario is moved out, not copied: the edited one replaces it at once.
        const Scenario before = std::move(s.scenario);
        // Points into `before`, which lives to the end of this block. Built once, so finding the
        // previous form of an application does not take a search through the list each time.
        std::unordered_map<std::string, const ScenarioApplication*> previousByID;
        for (const ScenarioApplication& application : before.applications)
            previousByID.emplace(application.id, &application);
        const auto previousOf = [&](const std::string& id) -> const ScenarioApplication* {
            const auto found = previousByID.find(id);
            return found != previousByID.end() ? found->second : nullptr;
        };
        // From here `app` answers from the edited scenario while the processes are still the old
        // ones; the steps below close that gap.
        s.setScenario(edited);
        // Many launches and quits at once are laid out once, at the end.
        s.batching = true;
        // Only waking up has observers to tell. Falling asleep through an edit queues no
        // notification of its own.
        if (before.asleep != edited.asleep && !edited.asleep)
            s.notifyKind(Impl::ObserverKind::wake);
        if (before.darkAppearance != edited.darkAppearance)
            s.notifyKind(Impl::ObserverKind::appearance);
        // Compared in list order. Swapping two displays counts as a change, and it can be one,
        // since `mainScenarioDisplay` may fall back to the first usable display.
        if (before.displays.size() != edited.displays.size()
            || !std::equal(before.displays.begin(), before.displays.end(), edited.displays.begin(),
                           [](const ScenarioDisplay& a, const ScenarioDisplay& b) {
                               return a.id == b.id && a.builtIn == b.builtIn && a.bounds == b.bounds && a.online == b.online
                                   && a.active == b.active && a.notch == b.notch;
                           }))
            s.notifyKind(Impl::ObserverKind::display);

        bool workspaceChanged = false;
        const auto bundleFields = [](const ScenarioApplication& app) {
            // `tie` holds references, so comparing copies no strings. A new field that
            // `writeBundle` uses must be added here as well, or an edit to it would not reach the
            // disk.
            return std::tie(app.bundleIdentifier, app.name, app.bundlePath, app.executableName, app.backgroundOnly, app.activationPolicy);
        };
        std::vector<const ScenarioApplication*> newlyRegistered;
        for (const ScenarioApplication& application : s.scenario.applications) {
            const ScenarioApplication* previous = previousOf(application.id);
            // Bundles on disk change only with what their Info.plist says.
            if (!previous || bundleFields(*previous) != bundleFields(application))
                s.writeBundle(application);
            // Three reasons to register: the application is new, its flag has just been raised, or
            // it is about to be launched.
            if (application.registered
                && (!previous || !previous->registered || (application.running && !s.processes.byApp(application.id))))
                newlyRegistered.push_back(&application);
        }
        // Done as a group before any launch, because items are shown according to the Control
        // Center state.
        s.registerApplications(newlyRegistered);
        for (const ScenarioApplication& application : s.scenario.applications) {
            const ScenarioApplication* previous = previousOf(application.id);
            const bool running = s.processes.byApp(application.id) != nullptr;
            // The cases exclude each other, so an application that is launched by this edit is not
            // started a second time when its `relaunchCount` was raised too.
            if (application.running && !running) {
                s.startProcess(application, false);
                workspaceChanged = true;
            } else if (!application.running && running) {
                s.stopProcess(application.id);
                workspaceChanged = true;
            } else if (running && previous && previous->relaunchCount != application.relaunchCount) {
                // Stopping and starting gives a fresh process entry, which also picks up the
                // current spacing.
                s.stopProcess(application.id);
                s.startProcess(application, false);
                workspaceChanged = true;
            } else if (running && previous && previous->items.size() != application.items.size()) {
                // Each item keeps its position in the application's list. Going from 3 items to 1
                // would leave positions 1 and 2 pointing past its end, so all are dropped here and
                // made again by `reloadSwitches` below.
                s.dropItems(*s.processes.byApp(application.id));
            }
        }
        // Walks a copy, because `stopProcess` removes entries from the list and uses the id it is
        // given until late in its work.
        for (const Process& proc : std::vector<Process>(s.processes.list()))
            if (proc.appId != selfAppID && !s.app(proc.appId)) {
                s.stopProcess(proc.appId);
                workspaceChanged = true;
            }
        // Must be cleared before the switches are reloaded, or the one layout for the whole edit
        // would be skipped.
        s.batching = false;
        s.reloadSwitches();
        if (workspaceChanged)
            s.notifyWorkspace();
        if (s.frontApplication() != frontBefore)
            s.notifyKind(Impl::ObserverKind::front);
    });
}

// The wish is stored even when that application is not running. Observers hear of it only if the
// front application in effect changes: naming one that does not run while the Finder is in front
// queues no such notification.
void Session::setFrontApplication(const std::string& appId)
{
    locked(*impl_, [&] {
        Impl& s = *impl_;
        const std::string before = s.frontApplication();
        s.scenario.frontApplication = appId;
        s.relayout();
        if (s.frontApplication() != before)
            s.notifyKind(Impl::ObserverKind::front);
    });
}

void Session::setProgramFront(bool front)
{
    locked(*impl_, [&] {
        Impl& s = *impl_;
        if (s.programFront == front)
            return;
        // The scenario's own front application is left untouched, so clearing the flag brings that
        // one back.
        const std::string before = s.frontApplication();
        s.programFront = front;
        s.relayout();
        if (s.frontApplication() != before)
            s.notifyKind(Impl::ObserverKind::front);
    });
}

std::string Session::frontApplication() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->frontApplication();
}

// False for an unknown id, for this program and for an application that already runs.
bool Session::launch(const std::string& appId)
{
    return locked(*impl_, [&] {
        Impl& s = *impl_;
        const ScenarioApplication* application = s.app(appId);
        if (!application || application->id == selfAppID || s.processes.byApp(appId))
            return false;
        // The flag is changed in place and the list does not move, so `application` stays valid
        // for the launch.
        s.setRunning(appId, true);
        s.startProcess(*application);
        s.notifyWorkspace();
        return true;
    });
}

// Stops the application at once, whatever its `refusesToQuit` says; `requestQuit` is the polite
// form that honours it.
bool Session::quit(const std::string& appId)
{
    return locked(*impl_, [&] {
        Impl& s = *impl_;
        const ScenarioApplication* application = s.app(appId);
        if (!application || application->id == selfAppID || !s.processes.byApp(appId))
            return false;
        s.setRunning(appId, false);
        s.stopProcess(appId);
        s.notifyWorkspace();
        return true;
    });
}

// The scenario's flag stays true in between, and observers get one workspace notification for both
// halves.
bool Session::relaunch(const std::string& appId)
{
    return locked(*impl_, [&] {
        Impl& s = *impl_;
        const ScenarioApplication* application = s.app(appId);
        if (!application || application->id == selfAppID || !s.processes.byApp(appId))
            return false;
        s.stopProcess(appId);
        s.startProcess(*application);
        s.notifyWorkspace();
        return true;
    });
}

void Session::setTrusted(bool trusted)
{
    locked(*impl_, [&] { impl_->scenario.trusted = trusted; });
}

void Session::sleep()
{
    locked(*impl_, [&] {
        impl_->scenario.asleep = true;
        impl_->log("sleep");
    });
}

void Session::wake()
{
    locked(*impl_, [&] {
        // Waking a Mac that is awake does nothing, so wake observers get one call per sleep.
        if (!impl_->scenario.asleep)
            return;
        impl_->scenario.asleep = false;
        impl_->log("wake");
        impl_->notifyKind(Impl::ObserverKind::wake);
    });
}

void Session::reloadSwitches()
{
    locked(*impl_, [&] { impl_->reloadSwitches(); });
}

// Lists covered items too, marked with what hides them, and sorts everything from left to right.
std::vector<Session::VisibleItem> Session::menuBar() const
{
    std::lock_guard lock(impl_->mutex);
    const Impl& s = *impl_;
    std::vector<VisibleItem> result;
    for (const Process& proc : s.processes) {
        // Not tested for null: `applyScenario` stops processes whose application is gone before it
        // lets go of the session.
        const ScenarioApplication* application = s.app(proc.appId);
        for (const ItemState& item : proc.items) {
            VisibleItem visible;
            visible.appId = proc.appId;
            visible.owner = application->name;
            visible.bundleIdentifier = application->bundleIdentifier;
            visible.icon = application->icon;
            visible.frame = item.frame;
            visible.covered = item.covered;
            visible.coveredBy = item.coveredBy == Cover::menus ? "menus" : item.coveredBy == Cover::housing ? "housing" : "";
            visible.own = proc.appId == selfAppID;
            visible.menuOpen = item.menuOpen;
            if (visible.own) {
                visible.title = application->name;
                visible.width = 24;
            } else {
                const ScenarioStatusItem& spec = application->items[item.spec];
                // The first text present wins: label, title, identifier, then the application's
                // name. A label that is present but empty is still used.
                visible.title = spec.label.value_or(spec.title.value_or(spec.identifier.value_or(application->name)));
                visible.width = spec.width;
            }
            result.push_back(std::move(visible));
        }
    }
    std::sort(result.begin(), result.end(), [](const VisibleItem& a, const VisibleItem& b) { return a.frame.x < b.frame.x; });
    return result;
}

std::vector<std::string> Session::eventLog() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->events;
}

void Session::logEvent(std::string text)
{
    locked(*impl_, [&] { impl_->log(std::move(text)); });
}

int Session::trustPromptsShown() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->promptsShown;
}

int Session::preferenceReads() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->preferenceReads;
}

std::optional<std::string> Session::ownBundleIdentifier() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->self.bundleIdentifier;
}

// The sync creates or drops the item, and the layout then moves the others, as this item stands to
// the right of all but the system's.
void Session::showOwnStatusItem(bool shown)
{
    locked(*impl_, [&] {
        Impl& s = *impl_;
        s.ownItemShown = shown;
        if (Process* self = s.processes.byApp(selfAppID))
            s.syncItems(*self);
        s.relayout();
    });
}

// Absent while the item is hidden. Otherwise there is exactly one, as `syncItems` creates no more
// for this program.
std::optional<Rect> Session::ownStatusItemFrame() const
{
    std::lock_guard lock(impl_->mutex);
    if (const Process* self = impl_->processes.byApp(selfAppID); self && !self->items.empty())
        return self->items.front().frame;
    return std::nullopt;
}

std::optional<Display> Session::mainDisplay() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->mainDisplay();
}

std::vector<Session::ProcessInfo> Session::runningProcesses() const
{
    std::lock_guard lock(impl_->mutex);
    const Impl& s = *impl_;
    std::vector<ProcessInfo> result;
    for (const Process& proc : s.processes) {
        const ScenarioApplication* application = s.app(proc.appId);
        ProcessInfo info;
        info.appId = proc.appId;
        info.pid = proc.pid;
        info.bundleIdentifier = application->bundleIdentifier;
        info.name = application->name;
        info.icon = application->icon;
        info.activationPolicy = application->activationPolicy;
        // Left unset for bare executables, whose bundle path would come out as an empty path.
        if (application->bundlePath)
            info.bundleURL = s.bundleURL(*application);
        info.executableURL = s.executableURL(*application);
        info.spacing = proc.spacing;
        result.push_back(std::move(info));
    }
    return result;
}

// Finds applications whether they run or not. With two of the same identifier, the first one that
// has a bundle wins.
std::optional<std::filesystem::path> Session::applicationURL(const std::string& bundleIdentifier) const
{
    std::lock_guard lock(impl_->mutex);
    for (const ScenarioApplication& application : impl_->scenario.applications)
        if (application.bundleIdentifier == bundleIdentifier && application.bundlePath)
            return impl_->bundleURL(application);
    return std::nullopt;
}

// Compares normalised path text without asking the disk, so links are not followed. A path that is
// no known bundle gets a neutral icon, not an absent value.
std::optional<ScenarioIcon> Session::iconForFile(const std::filesystem::path& path) const
{
    std::lock_guard lock(impl_->mutex);
    for (const ScenarioApplication& application : impl_->scenario.applications)
        if (application.bundlePath && impl_->bundleURL(application).lexically_normal() == path.lexically_normal())
            return application.icon;
    return ScenarioIcon{"▢", "#8E8E93"};
}

int Session::operatingSystemMajorVersion() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->scenario.operatingSystemMajorVersion;
}

bool Session::trusted() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->scenario.trusted;
}

// Showing the prompt does not grant anything: it is counted and logged, and the answer is the
// trust as it stands.
bool Session::promptForTrust()
{
    return locked(*impl_, [&] {
        if (!impl_->scenario.trusted) {
            ++impl_->promptsShown;
            impl_->log("accessibility permission prompt shown");
        }
        return impl_->scenario.trusted;
    });
}

std::vector<Display> Session::displays(bool activeOnly) const
{
    std::lock_guard lock(impl_->mutex);
    std::vector<Display> result;
    // Offline displays are left out in both modes; `activeOnly` also leaves out those that are
    // online but inactive.
    for (const ScenarioDisplay& display : impl_->scenario.displays)
        if (display.online && (!activeOnly || display.active))
            result.push_back({display.id, display.builtIn, display.bounds, housingOf(display)});
    return result;
}

bool Session::containerFunctionsFound() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->scenario.containerFunctionsFound;
}

bool Session::suiteAnswersSetContainer() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->scenario.suiteAnswersSetContainer;
}

// An unknown id gives false, the same answer as for an application that is switched on.
bool Session::switchedOff(const std::string& appId) const
{
    std::lock_guard lock(impl_->mutex);
    const ScenarioApplication* application = impl_->app(appId);
    return application && impl_->switchedOff(*application);
}

// Grants access only to an existing regular file. The normalised text is the key, so another
// spelling of the path finds the same grant, and one `stopAccessing` ends it however often it was
// started.
bool Session::startAccessing(const std::filesystem::path& path)
{
    std::lock_guard lock(impl_->mutex);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    impl_->scopes.insert(path.lexically_normal().string());
    return true;
}

void Session::stopAccessing(const std::filesystem::path& path)
{
    std::lock_guard lock(impl_->mutex);
    impl_->scopes.erase(path.lexically_normal().string());
}

bool Session::hasScope(const std::filesystem::path& path) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->scopes.contains(path.lexically_normal().string());
}

std::optional<std::vector<std::uint8_t>> Session::copyTrackedApplications(std::string_view key, std::string_view domain,
                                                                          std::string_view containerPath)
{
    std::lock_guard lock(impl_->mutex);
    Impl& s = *impl_;
    // The path must be the container followed by a single slash, compared as text, and the
    // preference file must have been opened with `startAccessing` before. A mismatch gives the
    // same empty answer as a missing list.
    if (!s.scenario.containerFunctionsFound || domain != ControlCenterFile::domain || key != ControlCenterFile::trackedKey
        || containerPath != s.controlCenter.container().string() + "/"
        || !s.scopes.contains(s.controlCenter.preferenceFile().lexically_normal().string()))
        return std::nullopt;
    // Counted once the checks have passed, so an attempt that then finds an unreadable file counts
    // and a refused one does not.
    ++s.preferenceReads;
    const auto dictionary = s.controlCenter.read();
    if (!dictionary)
        return std::nullopt;
    const PlistValue* value = dictionary->find(ControlCenterFile::trackedKey);
    if (!value || !value->asData())
        return std::nullopt;
    return *value->asData();
}

// Rereads the switches from the file and updates the menu bar by them. Unlike reading or writing
// the list, this does not ask for a scope on the file.
bool Session::synchronizeDomain(std::string_view domain, std::string_view containerPath)
{
    return locked(*impl_, [&] {
        Impl& s = *impl_;
        if (!s.scenario.containerFunctionsFound || domain != ControlCenterFile::domain
            || containerPath != s.controlCenter.container().string() + "/")
            return false;
        s.reloadSwitches();
        return true;
    });
}

bool Session::writeTrackedApplications(const std::filesystem::path& container, std::string_view domain, std::string_view key,
                                       const std::vector<std::uint8_t>& data)
{
    return locked(*impl_, [&] {
        Impl& s = *impl_;
        if (!s.scenario.suiteAnswersSetContainer || domain != ControlCenterFile::domain
            || container.lexically_normal() != s.controlCenter.container().lexically_normal()
            || !s.scopes.contains(s.controlCenter.preferenceFile().lexically_normal().string()))
            return false;
        // Success is reported although the file stays as it was, so a caller finds out only by
        // reading back.
        if (s.scenario.preferenceWritesIgnored) {
            s.log("preference write ignored");
            return true;
        }
        // The whole dictionary is read, changed and written, which keeps the other keys. If
        // nothing can be read, it starts from an empty one.
        PlistDictionary dictionary = s.controlCenter.read().value_or(PlistDictionary{});
        dictionary.set(key, PlistValue::data(data));
        if (!s.controlCenter.write(dictionary))
            return false;
        // Goes back through the file, so the bar and the names logged below reflect what was
        // stored and not what was passed in.
        s.reloadSwitches();
        std::string off;
        for (const std::string& bundle : s.controlCenter.offBundles())
            off += (off.empty() ? "" : ", ") + bundle;
        s.log("menu bar switches written; off: " + (off.empty() ? std::string("none") : off));
        return true;
    });
}

void Session::setPreferenceWriteFault(PosixFileSystem::Fault fault)
{
    std::lock_guard lock(impl_->mutex);
    // Both files get the same fault, so the first call takes a copy and only the last one moves
    // it.
    impl_->controlCenter.setWriteFault(fault);
    impl_->hostGlobals.setWriteFault(std::move(fault));
}

std::optional<PreferenceValue> Session::hostGlobalValue(std::string_view key) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->hostGlobals.value(key);
}

void Session::setHostGlobalValue(std::string_view key, const std::optional<PreferenceValue>& value)
{
    locked(*impl_, [&] {
        Impl& s = *impl_;
        // An absent value means removal. In neither case is the bar laid out again, since running
        // processes keep the spacing they started with.
        if (!value) {
            s.hostGlobals.remove(key);
            s.log("per-host preference " + std::string(key) + " removed");
            return;
        }
        s.hostGlobals.set(key, *value);
        const std::string shown = std::visit(
            [](const auto& held) -> std::string {
                using Held = std::decay_t<decltype(held)>;
                // Strings are quoted and data is shown by its size, such as "12 bytes". Truth
                // values need their own branch because a stream would print 1 or 0.
                if constexpr (std::is_same_v<Held, std::string>)
                    return '"' + held + '"';
                else if constexpr (std::is_same_v<Held, PreferenceData>)
                    return std::to_string(held.size()) + " bytes";
                else if constexpr (std::is_same_v<Held, bool>)
                    return held ? "true" : "false";
                else {
                    std::ostringstream text;
                    text << held;
                    return text.str();
                }
            },
            *value);
        s.log("per-host preference " + std::string(key) + " = " + shown);
    });
}

bool Session::synchronizeHostGlobals()
{
    return locked(*impl_, [&] {
        const bool written = impl_->hostGlobals.synchronize();
        if (!written)
            impl_->log("per-host preferences not written: the file cannot be written");
        return written;
    });
}

std::filesystem::path Session::hostGlobalPreferenceFile() const
{
    return impl_->hostGlobals.file();
}

StatusItemSpacing Session::statusItemSpacing() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->hostGlobals.statusItemSpacing();
}

// True means the request was delivered, not that the application quits: one that refuses gives
// true as well. False is for an unknown pid or this program.
bool Session::requestQuit(int pid)
{
    return locked(*impl_, [&] {
        Impl& s = *impl_;
        const Process* process = s.processes.byPid(pid);
        const ScenarioApplication* application = process ? s.app(process->appId) : nullptr;
        if (!application || application->id == selfAppID)
            return false;
        if (application->refusesToQuit) {
            s.log(application->name + " was asked to quit and kept running");
            return true;
        }
        s.log(application->name + " asked to quit");
        // An application quits once it is done, after the request has returned.
        s.outbox.push_back([this, alive = s.alive, appId = application->id, pid] {
            // The session may be gone when this runs, so the shared flag is tested before `impl_`
            // is touched.
            if (!*alive)
                return;
            locked(*impl_, [&] {
                Impl& session = *impl_;
                // Looked up again, as things may have changed since the request. If pid 501 was
                // asked and the application now runs as 502, the new process is left alone.
                const Process* still = session.processes.byApp(appId);
                if (!still || still->pid != pid)
                    return;
                session.setRunning(appId, false);
                session.stopProcess(appId);
                session.notifyWorkspace();
            });
        });
        return true;
    });
}

LaunchResult Session::openApplication(const std::filesystem::path& bundleURL)
{
    return locked(*impl_, [&] {
        Impl& s = *impl_;
        for (const ScenarioApplication& application : s.scenario.applications) {
            if (!application.bundlePath || s.bundleURL(application).lexically_normal() != bundleURL.lexically_normal())
                continue;
            // Tested before anything else about the application, so opening fails even when it is
            // already running.
            if (application.failsToOpen) {
                s.log("could not open " + application.name);
                return LaunchResult{false, "无法打开应用程序“" + application.name + "”。"};
            }
            // One that is already running is reported as opened, with no second process and no
            // notification.
            if (!s.processes.byApp(application.id)) {
                s.setRunning(application.id, true);
                s.startProcess(application);
                s.notifyWorkspace();
            }
            return LaunchResult{true, {}};
        }
        return LaunchResult{false, "找不到应用程序“" + bundleURL.filename().string() + "”。"};
    });
}

std::uint64_t Session::addWorkspaceObserver(std::function<void()> callback)
{
    return impl_->addObserver(Impl::ObserverKind::workspace, std::move(callback));
}

std::uint64_t Session::addWakeObserver(std::function<void()> callback)
{
    return impl_->addObserver(Impl::ObserverKind::wake, std::move(callback));
}

// An observer added through `addObserver` counts twice, once for its entry and once for its
// liveness flag, so the number falls back to its earlier value only when both are gone.
std::size_t Session::registrationCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->observers.size() + impl_->localMouseObservers.size() + impl_->scrollObservers.size() + impl_->pointerObservers.size()
        + impl_->axObservers.size() + impl_->observerLiveness.size();
}

std::uint64_t Session::addChangeObserver(std::function<void()> callback)
{
    return impl_->addObserver(Impl::ObserverKind::change, std::move(callback));
}

std::uint64_t Session::addDisplayObserver(std::function<void()> callback)
{
    return impl_->addObserver(Impl::ObserverKind::display, std::move(callback));
}

std::uint64_t Session::addFrontApplicationObserver(std::function<void()> callback)
{
    return impl_->addObserver(Impl::ObserverKind::front, std::move(callback));
}

std::uint64_t Session::addAppearanceObserver(std::function<void()> callback)
{
    return impl_->addObserver(Impl::ObserverKind::appearance, std::move(callback));
}

std::uint64_t Session::addGlobalMouseObserver(std::function<void()> callback)
{
    return impl_->addObserver(Impl::ObserverKind::globalMouse, std::move(callback));
}

std::uint64_t Session::addLocalMouseObserver(std::function<void(Point)> callback)
{
    return impl_->addInputObserver(impl_->localMouseObservers, std::move(callback));
}

void Session::reportLocalMouseDown(Point location)
{
    impl_->reportInput(impl_->localMouseObservers, location);
}

std::uint64_t Session::addScrollObserver(std::function<void(Point, double)> callback)
{
    return impl_->addInputObserver(impl_->scrollObservers, std::move(callback));
}

void Session::reportScroll(Point location, double lines)
{
    impl_->reportInput(impl_->scrollObservers, location, lines);
}

std::uint64_t Session::addPointerObserver(std::function<void(Point)> callback)
{
    return impl_->addInputObserver(impl_->pointerObservers, std::move(callback));
}

void Session::reportPointerMoved(Point location)
{
    impl_->reportInput(impl_->pointerObservers, location);
}

void Session::removeObserver(std::uint64_t id)
{
    // The id does not say which table it belongs to, so it is erased from each; where it is absent
    // nothing happens. Ending the liveness also silences callbacks that are already queued.
    std::lock_guard lock(impl_->mutex);
    impl_->observers.erase(id);
    impl_->localMouseObservers.erase(id);
    impl_->scrollObservers.erase(id);
    impl_->pointerObservers.erase(id);
    impl_->endLiveness(id);
}

}  // namespace lilanbao::virtualmac
