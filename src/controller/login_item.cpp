// Opening at login: the "登录时打开理栏宝" option over the system's login item record.
#include "controller/app_controller.h"

#include <QPushButton>

namespace lilanbao {
namespace {

constexpr const char* unreadableLoginItems = "未能读取登录项";

}  // namespace

LoginItemStatus AppController::loginItemStatus() const
{
    return platform_.loginItems.status();
}

void AppController::toggleOpenAtLogin()
{
    const LoginItemStatus status = loginItemStatus();
    if (status == LoginItemStatus::unreadable) {
        updateLoginItemState();
        status_.setMessage(QString::fromUtf8(unreadableLoginItems));
        return;
    }
    const bool on = !isRegistered(status);
    LoginItems& loginItems = platform_.loginItems;
    if (const auto error = on ? loginItems.registerProgram() : loginItems.unregisterProgram()) {
        status_.setMessage((on ? QStringLiteral("未能设置登录时打开：") : QStringLiteral("未能取消登录时打开："))
                           + QString::fromStdString(*error));
        updateLoginItemState();
        return;
    }
    updateLoginItemState();
    if (!on)
        status_.setMessage(QStringLiteral("登录时不再打开理栏宝"));
    else if (loginItemStatus() == LoginItemStatus::requiresApproval)
        status_.setMessage(QStringLiteral("已登记为登录项，还需要你在系统设置中允许"));
    else
        status_.setMessage(QStringLiteral("登录时将自动打开理栏宝"));
}

void AppController::openLoginItemsSettings()
{
    platform_.loginItems.openLoginItemsSettings();
}

void AppController::updateLoginItemState()
{
    const LoginItemStatus status = loginItemStatus();
    const bool waiting = status == LoginItemStatus::requiresApproval;
    // Without the bundle or a readable record the system cannot say either way; the stored
    // choice waits for it.
    const bool known = status != LoginItemStatus::notFound && status != LoginItemStatus::unreadable;
    if (known && store_.value().additions && store_.value().additions->openAtLogin != isRegistered(status)) {
        const bool on = isRegistered(status);
        // The stored choice only mirrors the record; failing to save it changes nothing the
        // person sees, and the next look tries again.
        [[maybe_unused]] const bool saved = store_.update([on](Settings& settings) { settings.additions->openAtLogin = on; });
    }
    if (waiting)
        status_.set(StatusReports::Slot::approval,
                    QStringLiteral("登录时打开理栏宝还需要你的允许：点“打开登录项设置”，在登录项中允许理栏宝"));
    else if (status == LoginItemStatus::unreadable)
        status_.set(StatusReports::Slot::approval, QString::fromUtf8(unreadableLoginItems));
    else
        status_.clear(StatusReports::Slot::approval);
    if (window_)
        window_->loginApprovalButton->setVisible(waiting);
    status_.show();
}

}  // namespace lilanbao
