// Applying positions to the menu bar switches, and the settings window's status line.
#include "controller/app_controller.h"

#include "layout/concealment.h"
#include "layout/positions.h"
#include "platform/accessibility.h"
#include "platform/system_info.h"
#include "platform/workspace.h"

#include <QPushButton>

#include <utility>

namespace lilanbao {

void AppController::applyNativeVisibility(std::function<void(bool)> completion)
{
    const std::int64_t request = ++visibilityRequest_;
    // Once quitting was allowed every switch stays on, whatever work was still queued.
    if (terminated_) {
        if (completion)
            completion(false);
        return;
    }
    if (!accessibilityTrusted() || !visibility_.isAvailable()) {
        // Without the feature every switch goes back on; a failure leaves the journal, the next
        // apply or quit tries again, and the completion below already reports false.
        [[maybe_unused]] const bool released = visibility_.release();
        reapplyAnnounced_ = false;  // the state says why nothing was applied
        if (completion)
            completion(false);
        return;
    }

    const RevealState& reveal = features_->temporaryReveals.state();
    std::set<std::string> concealed = concealedBundles(store_.value(), items_, reveal.allRevealed(), reveal.allowedBundle(),
                                                       platform_.systemInfo.ownBundleIdentifier().value_or(""));
    // Room made for an icon that does not fit goes through the same switches and journal.
    if (reveal.temporary())
        concealed.insert(reveal.temporary()->room.begin(), reveal.temporary()->room.end());
    QPointer<AppController> self(this);
    visibility_.setHiddenBundles(concealed, [self, request, completion = std::move(completion)](bool ok) {
        if (!self)
            return;
        if (request == self->visibilityRequest_) {
            self->visibilityFailed_ = !ok;
            self->updateVisibilityMessage();
            // A failure says itself through the state.
            if (std::exchange(self->reapplyAnnounced_, false) && ok)
                self->status_.reportOutcome(QStringLiteral("收纳已启用，已重新应用图标布局"));
            self->features_->itemList.updatePreview();
            self->features_->drawer.updatePanel();
        } else {
            ok = false;
        }
        if (completion)
            completion(ok);
    });
}

void AppController::updateVisibilityMessage()
{
    using Slot = StatusReports::Slot;
    // The refusal has had its say once its sheet is gone; what the last action came to gives way
    // to the state shown now.
    if (!sheetOrDialogOpen())
        status_.clear(Slot::quitRefusal);
    if (!status_.outcomeKept())
        status_.clear(Slot::event);
    const QString stateBefore = status_.slot(Slot::state);
    // A file of the user's was replaced, and they need to know where the old one is.
    if (const auto aside = visibility_.takeSetAsideJournal())
        status_.set(Slot::notice,
                    QStringLiteral("恢复记录无法读取，已保留为“") + QString::fromStdString(aside->filename().string())
                        + QStringLiteral("”；其中可辨认的应用仍会恢复"));
    if (!accessibilityTrusted()) {
        const bool newer = platform_.systemInfo.operatingSystemMajorVersion() >= NativeVisibility::minimumMajorVersion;
        status_.set(
            Slot::state,
            QString::fromUtf8(newer ? "请到隐私与安全 → 设备控制和数据访问开启理栏宝.app" : "请到隐私与安全 → 辅助功能开启理栏宝.app")
                + QStringLiteral("；授权并重启后生效"));
    } else if (!visibility_.isAvailable()) {
        status_.set(Slot::state, QStringLiteral("当前系统不支持调整菜单栏图标"));
    } else if (!visibility_.hasAccess()) {
        // The general prompt would hide why a grant just chosen did not hold.
        status_.set(Slot::state,
                    visibility_.grantNotSaved() ? QString::fromStdString(*visibility_.problem())
                                                : QStringLiteral("点击“启用收纳…”授权，保留专注模式等系统图标"));
    } else if (visibilityFailed_) {
        status_.set(Slot::state,
                    visibility_.problem() ? QString::fromStdString(*visibility_.problem())
                                          : QStringLiteral("系统未能应用图标布局，图标可能仍在菜单栏显示"));
    } else {
        status_.clear(Slot::state);
    }
    // A problem that arises while an outcome is still kept outranks it: news of a success must
    // not hide a failure that came after it.
    if (const QString& state = status_.slot(Slot::state); !state.isEmpty() && state != stateBefore) {
        status_.dropOutcome();
    }
    const Settings& settings = store_.value();
    const auto count =
        std::count_if(items_.begin(), items_.end(), [&](const BarItemPtr& item) { return !isExcluded(settings, item->bundleID); });
    status_.set(Slot::routine,
                QString::number(count) + QStringLiteral(" 个可调整图标 · ")
                    + (features_->temporaryReveals.revealed() ? QStringLiteral("临时显示收纳图标")
                           : features_->iconsThatDoNotFit.icons().empty()
                           ? QStringLiteral("收纳和隐藏自动生效")
                           : QString::number(features_->iconsThatDoNotFit.icons().size()) + QStringLiteral(" 个显示的图标在菜单栏放不下")));
    if (window_)
        window_->collectOverflowButton->setVisible(!features_->iconsThatDoNotFit.icons().empty());
    status_.show();
}

void AppController::enableCollection()
{
    // With the grant already held nothing is asked; the switches are restored and the layout
    // applied again, which the status line says, as a person clicking again expects to hear.
    const bool alreadyGranted = visibility_.hasAccess();
    const Interactions::Hold dialog = dialogHolds_.hold();
    const bool granted = visibility_.requestAccess();
    if (granted) {
        // Whatever it could not restore stays in the journal; the refresh below applies again.
        [[maybe_unused]] const bool restored = visibility_.restoreAtLaunch();
        // The restore cut short any check still waiting on an earlier write; its answer says
        // nothing about the switches now, and the refresh below writes and checks them afresh.
        ++visibilityRequest_;
        QPointer<AppController> self(this);
        platform_.dispatch.after(1.0, [self] {
            if (self)
                self->refresh();
        });
    }
    updateVisibilityMessage();
    if (granted && alreadyGranted) {
        status_.setMessage(QStringLiteral("收纳已启用，正在重新应用图标布局…"));
        // Whichever apply answers next (the refresh's, or a newer one) says how it went.
        reapplyAnnounced_ = true;
    }
}

void AppController::openPermission()
{
    platform_.accessibility.isProcessTrustedWithPrompt();
    platform_.workspace.openURL("x-apple.systempreferences:com.apple.preference.security");
}

}  // namespace lilanbao
