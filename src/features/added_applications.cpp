/*
 * Lets a person add an application to the settings before its icon has been seen, and works out
 * which running programs belong to added applications. The path from the open panel is checked,
 * its bundle is read, and every settings change is made in one store update. Only after a
 * successful save does the owner of this object hear of the addition. The owner map is computed
 * the same way during an addition and when the running applications change.
 */
#include "features/added_applications.h"

#include "features/dialog_holds.h"
#include "features/status_reports.h"
#include "layout/added_applications.h"
#include "layout/positions.h"
#include "platform/bundles.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "settings/store.h"
#include "visibility/file_url.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>

namespace lilanbao {
namespace {

std::string lowered(std::string text)
{
    // The character is taken as unsigned because tolower is undefined for negative values, which
    // bytes above 127 can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

AddedApplications::AddedApplications(Services services, Questions questions, Consequences consequences)
    : services_(services)
    , questions_(std::move(questions))
    , consequences_(std::move(consequences))
{
}

void AddedApplications::updateAddedAppOwners(const std::vector<RunningApplication>& running)
{
    // Replaces the whole map, so owners of programs that no longer run drop out.
    services_.store.setAddedAppOwners(addedAppOwners(services_.store.value(), running));
}

std::map<std::string, std::string> AddedApplications::addedAppOwners(const Settings& settings,
                                                                     const std::vector<RunningApplication>& running) const
{
    std::map<std::string, std::string> owners;
    if (settings.addedApplications && !settings.addedApplications->empty()) {
        for (const RunningApplication& app : running) {
            // A running program that was itself added needs no owner, and one without an
            // identifier or a bundle location cannot be matched.
            if (!app.bundleIdentifier || !questions_.canManage(*app.bundleIdentifier)
                || settings.addedApplications->contains(*app.bundleIdentifier) || !app.bundleURL)
                continue;
            const auto enclosing = enclosingApplication(*app.bundleURL);
            if (!enclosing)
                continue;
            const auto bundle = services_.bundles.open(*enclosing);
            // Maps the inner program to the application around it: a helper with its own
            // identifier inside an added application gets that application's identifier.
            if (bundle && bundle->identifier && settings.addedApplications->contains(*bundle->identifier))
                owners[*app.bundleIdentifier] = *bundle->identifier;
        }
    }
    return owners;
}

void AddedApplications::addApplication()
{
    OpenPanelRequest request;
    request.title = "添加应用";
    request.prompt = "添加";
    request.message = "选择一个第三方应用，即可提前设置它的菜单栏位置。";
    request.directory = services_.fileSystem.applicationsFolder();
    if (request.directory)
        request.places.push_back(*request.directory);
    request.places.push_back(services_.fileSystem.homeFolder());
    // An application bundle is a folder on disk.
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    request.allowedExtensions = {"app"};
    services_.dialogs.beginOpenPanel(
        request, [this, life = life_.watch(), held = services_.dialogHolds.sharedHold()](std::optional<std::filesystem::path> chosen) {
            // The panel can answer after this object has been destroyed, so the watch is tested
            // before any member is touched.
            if (!life.alive())
                return;
            if (chosen)
                addApplication(*chosen);
            // The hold lasts until the choice has been handled, and is released on a cancelled
            // panel too.
            held->release();
        });
}

void AddedApplications::addApplication(const std::filesystem::path& url)
{
    const auto refuse = [this] { services_.status.setMessage(QStringLiteral("请选择可配置的第三方应用")); };
    // The extension is compared in lower case, so a folder ending in .APP passes as well.
    if (!url.is_absolute() || lowered(url.extension().string()) != ".app")
        return refuse();
    const auto bundle = services_.bundles.open(url);
    // Only an explicit true in the background-only entry refuses the application; a missing entry
    // does not.
    if (!bundle || !bundle->identifier || !questions_.canManage(*bundle->identifier) || !bundle->executableURL
        || bundle->infoBoolean("LSBackgroundOnly") == true)
        return refuse();
    const std::string bundleID = *bundle->identifier;
    const auto fileURL = standardizedFileURL(url.string());
    if (!fileURL)
        return refuse();
    // The display name wins, then the bundle name, then the file name without its extension, so
    // Notes.app with neither entry becomes Notes.
    const std::string name =
        bundle->infoText("CFBundleDisplayName").value_or(bundle->infoText("CFBundleName").value_or(url.stem().string()));

    const auto running = services_.workspace.runningApplications();
    const std::vector<BarItemPtr>& items = services_.scan.items();
    std::vector<BarItemPtr> scanned;
    // Placeholders are left out, so only icons really found by the scan are recorded.
    std::copy_if(items.begin(), items.end(), std::back_inserter(scanned), [](const BarItemPtr& item) { return !item->isPlaceholder; });
    const bool saved = services_.store.update([&](Settings& settings) {
        restoreApplication(settings, bundleID);
        // Creates the map when there is none yet; otherwise the existing entries are copied first
        // and put back, so none are lost.
        auto& added = settings.addedApplications.emplace(settings.addedApplications.value_or(std::map<std::string, AddedApplication>{}));
        std::set<std::string> observed;
        // Adding an application again refreshes its name and location but keeps the bundle IDs
        // already observed for it.
        if (const auto existing = added.find(bundleID); existing != added.end())
            observed = existing->second.observedBundleIDs;
        added[bundleID] = AddedApplication{name, *fileURL, std::move(observed)};
        markKnown(settings, {bundleID});
        // Must follow the insertion and use the settings being edited, since the owners are
        // matched against the added applications, the new one included.
        settings.addedAppOwners = addedAppOwners(settings, running);
        recordAddedIcons(settings, scanned);
    });
    if (!saved) {
        services_.status.setMessage(QStringLiteral("无法保存添加的应用"));
        return;
    }
    consequences_.added(bundleID);
}

}  // namespace lilanbao
