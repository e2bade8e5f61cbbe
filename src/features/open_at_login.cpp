/*
 * Turns the program's login item on or off, starting from the system's record, and reports the
 * result on the status line. Switching and refreshing each read the record afresh, so neither
 * relies on what an earlier call saw. After a successful switch the refresh runs before the final
 * message, so the stored choice and the approval button have been brought in line by then.
 */
#include "features/open_at_login.h"

#include "features/status_reports.h"
#include "settings/store.h"
#include "settings_window/settings_window.h"

#include <QPushButton>

namespace lilanbao {
namespace {

constexpr const char* unreadableLoginItems = "未能读取登录项";

}  // namespace

OpenAtLogin::OpenAtLogin(LoginItems& loginItems, Store& store, StatusReports& status)
    : loginItems_(loginItems)
    , store_(store)
    , status_(status)
{
}

void OpenAtLogin::toggle()
{
    const LoginItemStatus current = status();
    if (current == LoginItemStatus::unreadable) {
        update();
        status_.setMessage(QString::fromUtf8(unreadableLoginItems));
        return;
    }
    // The direction comes from the record, not the stored choice, so a change made in the system's
    // settings is toggled from where it now stands.
    const bool on = !isRegistered(current);
    if (const auto error = on ? loginItems_.registerProgram() : loginItems_.unregisterProgram()) {
        status_.setMessage((on ? QStringLiteral("未能设置登录时打开：") : QStringLiteral("未能取消登录时打开："))
                           + QString::fromStdString(*error));
        update();
        return;
    }
    update();
    if (!on)
        status_.setMessage(QStringLiteral("登录时不再打开理栏宝"));
    else if (status() == LoginItemStatus::requiresApproval)
        status_.setMessage(QStringLiteral("已登记为登录项，还需要你在系统设置中允许"));
    else
        status_.setMessage(QStringLiteral("登录时将自动打开理栏宝"));
}

void OpenAtLogin::update()
{
    const LoginItemStatus current = status();
    const bool waiting = current == LoginItemStatus::requiresApproval;
    // Without the bundle or a readable record the system cannot say either way; the stored
    // choice waits for it.
    const bool known = current != LoginItemStatus::notFound && current != LoginItemStatus::unreadable;
    // With true stored and an unregistered record, false is written; equal values cause no write,
    // and absent additions are not created here.
    if (known && store_.value().additions && store_.value().additions->openAtLogin != isRegistered(current)) {
        const bool on = isRegistered(current);
        // The stored choice only mirrors the record; failing to save it changes nothing the
        // person sees, and the next look tries again.
        [[maybe_unused]] const bool saved = store_.update([on](Settings& settings) { settings.additions->openAtLogin = on; });
    }
    using Slot = StatusReports::Slot;
    if (waiting)
        status_.set(Slot::approval, QStringLiteral("登录时打开理栏宝还需要你的允许：点“打开登录项设置”，在登录项中允许理栏宝"));
    else if (current == LoginItemStatus::unreadable)
        status_.set(Slot::approval, QString::fromUtf8(unreadableLoginItems));
    else
        status_.clear(Slot::approval);
    if (window_)
        window_->loginApprovalButton->setVisible(waiting);
    status_.show();
}

}  // namespace lilanbao
