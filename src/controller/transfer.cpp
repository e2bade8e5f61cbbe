// Exporting the configuration to a JSON file and importing one.
#include "controller/app_controller.h"

#include "layout/configuration_transfer.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "settings/item_key.h"
#include "settings/json_bounds.h"
#include "settings/settings_document.h"

namespace lilanbao {

// Export and import share the remembered folder, so each starts where the last chosen file was,
// and at the home folder before one has been chosen.
std::filesystem::path AppController::transferFolder() const
{
    return lastTransferFolder_.value_or(platform_.fileSystem.homeFolder());
}

void AppController::exportClicked()
{
    SavePanelRequest request;
    request.nameFieldValue = "理栏宝配置.json";
    request.allowedExtensions = {"json"};
    request.directory = transferFolder();
    request.places = {platform_.fileSystem.homeFolder()};
    QPointer<AppController> self(this);
    // The hold is taken while the handler is being made, before the panel opens, and the handler
    // keeps it until the answer comes. An empty location means that no file was chosen.
    platform_.dialogs.beginSavePanel(request, [self, held = sharedHoldForDialog()](std::optional<std::filesystem::path> location) {
        if (!self)
            return;
        if (location) {
            self->lastTransferFolder_ = location->parent_path();
            self->exportTo(*location);
        }
        // Released after the export, so that a scene switch waiting for the dialog cannot change
        // the settings before they are written.
        held->release();
    });
}

void AppController::exportTo(const std::filesystem::path& location)
{
    // The whole text is made in memory before the file is touched, and a failed write returns
    // before the success report.
    const std::string bytes = settings_document::write(exportedSettings(store_.value()));
    if (!platform_.fileSystem.writeAtomically(location, bytes)) {
        status_.setMessage(QStringLiteral("导出失败：无法写入所选位置"));
        return;
    }
    status_.reportOutcome(QStringLiteral("已导出 %1 个配置到“%2”")
                              .arg(store_.value().profiles.size())
                              .arg(QString::fromStdString(location.filename().string())));
}

void AppController::importClicked()
{
    OpenPanelRequest request;
    request.allowedExtensions = {"json"};
    request.directory = transferFolder();
    request.places = {platform_.fileSystem.homeFolder()};
    // runOpenPanel gives its answer as its return value, so a local hold is enough; it also covers
    // the import and ends with the function.
    const Interactions::Hold dialog = holdForDialog();
    if (const auto location = platform_.dialogs.runOpenPanel(request)) {
        lastTransferFolder_ = location->parent_path();
        importFrom(*location);
    }
}

// Reads, parses, checks and merges before store_.update is reached, so a failure in any of those
// steps leaves the current settings as they were.
void AppController::importFrom(const std::filesystem::path& location)
{
    const auto fail = [this](const QString& reason) { status_.setMessage(QStringLiteral("导入失败：") + reason); };
    // Bounded, so a huge file is refused without being read whole.
    const auto bytes = platform_.fileSystem.read(location, maximumJsonBytes);
    // A file that exists but gave no bytes may be unreadable or over the limit, so the message
    // names both; for a missing file the size is not mentioned.
    if (!bytes)
        return fail(platform_.fileSystem.exists(location) ? QStringLiteral("无法读取所选文件，或文件过大")
                                                          : QStringLiteral("无法读取所选文件"));
    auto read = settings_document::readExplained(*bytes);
    // The result holds either a reason or the settings. Returning on a reason is what lets
    // std::get<Settings> below succeed.
    if (const auto* reason = std::get_if<std::string>(&read))
        return fail(QString::fromStdString(*reason));
    // The check and the merge use this same test, so they agree on which applications can be
    // managed.
    const auto canManage = [this](std::string_view bundle) { return visibility_.canManage(bundle); };
    if (const auto issue = importIssue(std::get<Settings>(read), canManage))
        return fail(QStringLiteral("配置格式无效（%1）").arg(QString::fromStdString(*issue)));
    const Settings& imported = std::get<Settings>(read);
    // What the file brought, as the person thinks of it: profiles, and the applications placed
    // in any of them.
    std::set<std::string_view> placed;
    // A set, so an application placed in several profiles counts once: one profile placing A and B
    // and another placing B give 2. It holds views, so the imported settings must stay unchanged
    // until the count is taken.
    for (const Profile& profile : imported.profiles)
        for (const auto& [key, position] : profile.sections)
            placed.insert(bundlePart(key));
    // Counted from the file alone, before the current settings are merged in, so the numbers
    // describe what was imported.
    const QString outcome = QStringLiteral("已导入“%1”：%2 个配置，%3 个应用的位置")
                                .arg(QString::fromStdString(location.filename().string()))
                                .arg(imported.profiles.size())
                                .arg(placed.size());
    auto merged = mergedImport(imported, store_.value(), canManage);
    if (!merged)
        return fail(QStringLiteral("配置格式无效"));

    const auto running = platform_.workspace.runningApplications();
    const bool saved = store_.update([&](Settings& settings) {
        settings = std::move(*merged);
        // Worked out from the settings just moved in, so it has to follow the assignment.
        settings.addedAppOwners = addedAppOwners(settings, running);
    });
    if (!saved)
        return fail(QStringLiteral("无法保存导入结果"));
    // The imported file may turn the drawer on hover on or off; its other options are read as used.
    updatePointerMonitor();
    // Reached only after a successful save, so what follows from the change rests on stored
    // settings.
    configurationChanged();
    status_.reportOutcome(outcome);
}

}  // namespace lilanbao
