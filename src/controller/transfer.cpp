// Exporting the configuration to a JSON file and importing one.
#include "controller/app_controller.h"

#include "layout/configuration_transfer.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "settings/settings_document.h"

namespace lilanbao {

void AppController::exportClicked()
{
    SavePanelRequest request;
    request.nameFieldValue = "理栏宝配置.json";
    request.allowedExtensions = {"json"};
    QPointer<AppController> self(this);
    dialogOpened();
    platform_.dialogs.beginSavePanel(request, [self](std::optional<std::filesystem::path> location) {
        if (!self)
            return;
        if (location)
            self->exportTo(*location);
        self->dialogEnded();
    });
}

void AppController::exportTo(const std::filesystem::path& location)
{
    const std::string bytes = settings_document::write(exportedSettings(store_.value()));
    if (!platform_.fileSystem.writeAtomically(location, bytes))
        setMessage(QStringLiteral("导出失败：无法写入所选位置"));
}

void AppController::importClicked()
{
    OpenPanelRequest request;
    request.allowedExtensions = {"json"};
    const DialogScope dialog(*this);
    if (const auto location = platform_.dialogs.runOpenPanel(request))
        importFrom(*location);
}

void AppController::importFrom(const std::filesystem::path& location)
{
    const auto fail = [this](const QString& reason) { setMessage(QStringLiteral("导入失败：") + reason); };
    const auto bytes = platform_.fileSystem.read(location);
    if (!bytes)
        return fail(QStringLiteral("无法读取所选文件"));
    const auto document = settings_document::read(*bytes);
    if (!document)
        return fail(QStringLiteral("文件不是可读取的理栏宝配置"));
    auto merged = mergedImport(*document, store_.value(), [this](std::string_view bundle) { return visibility_.canManage(bundle); });
    if (!merged)
        return fail(QStringLiteral("配置格式无效"));

    const Settings previous = store_.value();
    store_.value() = std::move(*merged);
    updateAddedAppOwners(platform_.workspace.runningApplications());
    if (!store_.save()) {
        store_.value() = previous;
        return fail(QStringLiteral("无法保存导入结果"));
    }
    configurationChanged();
}

}  // namespace lilanbao
