// Added applications: which running programs belong to an application the user added by hand.
#include "controller/app_controller.h"

#include "layout/added_applications.h"
#include "platform/bundles.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "settings_window/item_table.h"
#include "settings_window/segmented_control.h"
#include "visibility/file_url.h"

#include <QLineEdit>

#include <algorithm>
#include <cctype>

namespace lilanbao {
namespace {

// The unsigned char parameter matters: std::tolower is undefined for negative values, which the
// bytes of a non-ASCII name can be where char is signed.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// The map is computed afresh from the running programs, so one that has quit is not in the new
// result.
void AppController::updateAddedAppOwners(const std::vector<RunningApplication>& running)
{
    store_.setAddedAppOwners(addedAppOwners(store_.value(), running));
}

// Maps a running program to the added application whose bundle it lies in. If com.example.app was
// added and com.example.app.helper runs from inside its bundle, the result holds helper → app.
// Settings come as a parameter so that addApplication() can ask about settings it is still
// editing.
std::map<std::string, std::string> AppController::addedAppOwners(const Settings& settings,
                                                                 const std::vector<RunningApplication>& running) const
{
    std::map<std::string, std::string> owners;
    if (settings.addedApplications && !settings.addedApplications->empty()) {
        for (const RunningApplication& app : running) {
            // An application added in its own right needs no owner. These checks also come before
            // the enclosing bundle is opened, which spares that work for most programs that cannot
            // match.
            if (!app.bundleIdentifier || !visibility_.canManage(*app.bundleIdentifier)
                || settings.addedApplications->contains(*app.bundleIdentifier) || !app.bundleURL)
                continue;
            const auto enclosing = enclosingApplication(*app.bundleURL);
            if (!enclosing)
                continue;
            const auto bundle = platform_.bundles.open(*enclosing);
            if (bundle && bundle->identifier && settings.addedApplications->contains(*bundle->identifier))
                owners[*app.bundleIdentifier] = *bundle->identifier;
        }
    }
    return owners;
}

void AppController::addApplication()
{
    OpenPanelRequest request;
    request.title = "添加应用";
    request.prompt = "添加";
    request.message = "选择一个第三方应用，即可提前设置它的菜单栏位置。";
    request.directory = platform_.fileSystem.applicationsFolder();
    if (request.directory)
        request.places.push_back(*request.directory);
    request.places.push_back(platform_.fileSystem.homeFolder());
    // An application bundle is a folder on disk.
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    request.allowedExtensions = {"app"};
    QPointer<AppController> self(this);
    // The hold is taken as the callback is created, before the panel opens, and let go only after
    // the choice was handled, so whatever waits for the interaction to end finds the application
    // already added.
    platform_.dialogs.beginOpenPanel(request, [self, held = dialogHolds_.sharedHold()](std::optional<std::filesystem::path> chosen) {
        if (!self)
            return;
        if (chosen)
            self->addApplication(*chosen);
        held->release();
    });
}

void AppController::addApplication(const std::filesystem::path& url)
{
    const auto refuse = [this] { status_.setMessage(QStringLiteral("请选择可配置的第三方应用")); };
    // The extension is compared in lower case, so /Applications/Foo.APP passes, while a relative
    // path is refused.
    if (!url.is_absolute() || lowered(url.extension().string()) != ".app")
        return refuse();
    const auto bundle = platform_.bundles.open(url);
    // Comparing the optional with true refuses only a bundle that declares itself background-only;
    // a missing key passes.
    if (!bundle || !bundle->identifier || !visibility_.canManage(*bundle->identifier) || !bundle->executableURL
        || bundle->infoBoolean("LSBackgroundOnly") == true)
        return refuse();
    const std::string bundleID = *bundle->identifier;
    const auto fileURL = standardizedFileURL(url.string());
    if (!fileURL)
        return refuse();
    // Falls back from display name to bundle name to file name: /Applications/Foo.app without
    // either key is called "Foo".
    const std::string name =
        bundle->infoText("CFBundleDisplayName").value_or(bundle->infoText("CFBundleName").value_or(url.stem().string()));

    const auto running = platform_.workspace.runningApplications();
    std::vector<BarItemPtr> scanned;
    // Placeholders stand for applications without an icon in the menu bar, so they must not be
    // recorded as icons that were seen.
    std::copy_if(items_.begin(), items_.end(), std::back_inserter(scanned), [](const BarItemPtr& item) { return !item->isPlaceholder; });
    // All changes go through one store update, and their order counts: the entry is in place
    // before the owners are computed, so helpers of the new application that already run are
    // matched at once.
    const bool saved = store_.update([&](Settings& settings) {
        restoreApplication(settings, bundleID);
        auto& added = settings.addedApplications.emplace(settings.addedApplications.value_or(std::map<std::string, AddedApplication>{}));
        std::set<std::string> observed;
        // Adding an application again replaces its entry, so the bundle identifiers observed
        // earlier are carried over first.
        if (const auto existing = added.find(bundleID); existing != added.end())
            observed = existing->second.observedBundleIDs;
        added[bundleID] = AddedApplication{name, *fileURL, std::move(observed)};
        markKnown(settings, {bundleID});
        settings.addedAppOwners = addedAppOwners(settings, running);
        recordAddedIcons(settings, scanned);
    });
    if (!saved) {
        status_.setMessage(QStringLiteral("无法保存添加的应用"));
        return;
    }

    if (window_) {
        // A section tab or search text still in force could filter the new row out, so both are
        // reset before the list is updated and searched for it.
        window_->sectionFilter->setSelectedSegment(SettingsWindow::allTab);
        window_->search->clear();
    }
    updateFilter();
    if (window_)
        for (int row = 0; row < static_cast<int>(itemList_.rows().size()); ++row)
            if (itemList_.rows()[static_cast<std::size_t>(row)]->bundleID == bundleID) {
                window_->table->selectRow(row);
                window_->table->scrollTo(window_->table->model()->index(row, 0));
                break;
            }
    applyNativeVisibility();
    scanFirstAddedIcons(runningBundleIDs_);
}

}  // namespace lilanbao
