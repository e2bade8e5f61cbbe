/*
 * Writes the stored configuration to a JSON file and replaces it with one read from such a file.
 * In each direction a clicked method runs the file panel, remembers the chosen folder and passes
 * the path to `exportTo` or `importFrom`, which do the work and report it on the status line. An
 * import reads, checks and merges before it touches the store, so a file refused on the way leaves
 * the settings as they were.
 */
#include "features/configuration_files.h"

#include "features/dialog_holds.h"
#include "features/status_reports.h"
#include "layout/configuration_transfer.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "settings/item_key.h"
#include "settings/json_bounds.h"
#include "settings/settings_document.h"
#include "settings/store.h"

#include <set>

namespace lilanbao {

ConfigurationFiles::ConfigurationFiles(Services services, Questions questions)
    : services_(services)
    , questions_(std::move(questions))
{
}

std::filesystem::path ConfigurationFiles::folder() const
{
    return lastFolder_.value_or(services_.files.homeFolder());
}

void ConfigurationFiles::exportClicked()
{
    SavePanelRequest request;
    request.nameFieldValue = "理栏宝配置.json";
    request.allowedExtensions = {"json"};
    request.directory = folder();
    request.places = {services_.files.homeFolder()};
    // This method returns while the panel is still open, so the hold travels inside the
    // completion; a local one would end too early. The liveness check comes first because the
    // panel may be answered after this object is gone.
    services_.dialogs.beginSavePanel(
        request, [this, life = life_.watch(), held = services_.dialogHolds.sharedHold()](std::optional<std::filesystem::path> location) {
            if (!life.alive())
                return;
            if (location) {
                lastFolder_ = location->parent_path();
                exportTo(*location);
            }
            // Reached after a cancelled panel too, and only once the export has finished and
            // reported.
            held->release();
        });
}

void ConfigurationFiles::exportTo(const std::filesystem::path& location)
{
    const Settings& settings = services_.store.value();
    const std::string bytes = settings_document::write(exportedSettings(settings));
    if (!services_.files.writeAtomically(location, bytes)) {
        services_.status.setMessage(QStringLiteral("导出失败：无法写入所选位置"));
        return;
    }
    services_.status.reportOutcome(
        QStringLiteral("已导出 %1 个配置到“%2”").arg(settings.profiles.size()).arg(QString::fromStdString(location.filename().string())));
}

void ConfigurationFiles::importClicked()
{
    OpenPanelRequest request;
    request.allowedExtensions = {"json"};
    request.directory = folder();
    request.places = {services_.files.homeFolder()};
    // Named so that it lasts to the end of the method, covering the import as well as the panel.
    const Interactions::Hold dialog = services_.dialogHolds.hold();
    if (const auto location = services_.dialogs.runOpenPanel(request)) {
        lastFolder_ = location->parent_path();
        importFrom(*location);
    }
}

void ConfigurationFiles::importFrom(const std::filesystem::path& location)
{
    const auto fail = [this](const QString& reason) { services_.status.setMessage(QStringLiteral("导入失败：") + reason); };
    FileSystem& files = services_.files;
    // Bounded, so a huge file is refused without being read whole.
    const auto bytes = files.read(location, maximumJsonBytes);
    // An empty result does not say why, so `exists` picks the wording: a file that is there was
    // unreadable or over the limit.
    if (!bytes)
        return fail(files.exists(location) ? QStringLiteral("无法读取所选文件，或文件过大") : QStringLiteral("无法读取所选文件"));
    auto read = settings_document::readExplained(*bytes);
    // The result is either a reason or the settings; past this return it holds the settings, which
    // `std::get` below relies on.
    if (const auto* reason = std::get_if<std::string>(&read))
        return fail(QString::fromStdString(*reason));
    if (const auto issue = importIssue(std::get<Settings>(read), questions_.canManage))
        return fail(QStringLiteral("配置格式无效（%1）").arg(QString::fromStdString(*issue)));
    const Settings& imported = std::get<Settings>(read);
    // What the file brought, as the person thinks of it: profiles, and the applications placed
    // in any of them.
    std::set<std::string_view> placed;
    // A set, so an application placed in two profiles, or through several keys, counts once. Its
    // views point into `read`, which must stay unchanged while they are used.
    for (const Profile& profile : imported.profiles)
        for (const auto& [key, position] : profile.sections)
            placed.insert(bundlePart(key));
    const QString outcome = QStringLiteral("已导入“%1”：%2 个配置，%3 个应用的位置")
                                .arg(QString::fromStdString(location.filename().string()))
                                .arg(imported.profiles.size())
                                .arg(placed.size());
    auto merged = mergedImport(imported, services_.store.value(), questions_.canManage);
    if (!merged)
        return fail(QStringLiteral("配置格式无效"));

    const auto running = services_.workspace.runningApplications();
    const bool saved = services_.store.update([&](Settings& settings) {
        settings = std::move(*merged);
        // Must follow the assignment above: the owners are worked out from the applications the
        // new settings list, not from those being replaced.
        settings.addedAppOwners = questions_.addedAppOwners(settings, running);
    });
    if (!saved)
        return fail(QStringLiteral("无法保存导入结果"));
    // The followers run first, so the outcome is reported after whatever they put on the status
    // line during this call.
    if (imported_)
        imported_();
    services_.status.reportOutcome(outcome);
}

}  // namespace lilanbao
