/*
 * Routes a settings edit through the store, then redraws on success or reports the failure;
 * toggling an option is one such edit.
 */
#include "features/saved_changes.h"

#include "features/dialog_holds.h"
#include "features/status_reports.h"
#include "platform/dialogs.h"
#include "settings/store.h"

namespace lilanbao {

SavedChanges::SavedChanges(Services services, Views views)
    : services_(services)
    , views_(std::move(views))
{
}

bool SavedChanges::save(const std::function<void(Settings&)>& change)
{
    if (services_.store.update(change)) {
        views_.redraw();
        return true;
    }
    services_.status.setMessage(QStringLiteral("保存失败，请检查磁盘权限后重试"));
    if (views_.sheetShown()) {
        Alert alert;
        alert.messageText = "未能保存更改";
        alert.informativeText = "请检查磁盘空间与文件权限，然后重试。";
        // The answer arrives through a callback, so the callback keeps the dialog hold and
        // releases it then; a local hold would end with this method.
        services_.dialogs.beginAlert(alert, [held = services_.dialogHolds.sharedHold()](AlertResponse) { held->release(); });
    }
    return false;
}

bool SavedChanges::optionOn(bool MenuExtensions::*option) const
{
    const Settings& settings = services_.store.value();
    return settings.additions && (*settings.additions).*option;
}

std::optional<bool> SavedChanges::toggleOption(bool MenuExtensions::*option)
{
    // An empty result means nothing changed, whereas false means the option is now off. This check
    // also guards the dereference in the edit below.
    if (!services_.store.value().additions)
        return std::nullopt;
    const bool on = !optionOn(option);
    if (!save([on, option](Settings& settings) { (*settings.additions).*option = on; }))
        return std::nullopt;
    return on;
}

}  // namespace lilanbao
