#include "features/collection_switches.h"

#include "features/dialog_holds.h"
#include "features/icons_that_do_not_fit.h"
#include "features/interactions.h"
#include "features/status_reports.h"
#include "features/temporary_reveals.h"
#include "layout/concealment.h"
#include "layout/positions.h"
#include "platform/accessibility.h"
#include "platform/dispatch.h"
#include "platform/system_info.h"
#include "platform/workspace.h"
#include "settings/store.h"
#include "settings_window/settings_window.h"
#include "visibility/native_visibility.h"

#include <QPushButton>

#include <algorithm>
#include <utility>

namespace lilanbao {

CollectionSwitches::CollectionSwitches(Services services, Questions questions, Consequences consequences)
    : services_(services)
    , questions_(std::move(questions))
    , consequences_(std::move(consequences))
{
}

bool CollectionSwitches::accessibilityTrusted() const
{
    return services_.accessibility.isProcessTrusted();
}

void CollectionSwitches::applyNativeVisibility(std::function<void(bool)> completion)
{
    const std::int64_t request = ++visibilityRequest_;
    // Once quitting was allowed every switch stays on, whatever work was still queued.
    if (questions_.quitting()) {
        if (completion)
            completion(false);
        return;
    }
    if (!accessibilityTrusted() || !services_.visibility.isAvailable()) {
        // Without the feature every switch goes back on; a failure leaves the journal, the next
        // apply or quit tries again, and the completion below already reports false.
        [[maybe_unused]] const bool released = services_.visibility.release();
        reapplyAnnounced_ = false;  // the state says why nothing was applied
        switchesSettled(false);
        if (completion)
            completion(false);
        return;
    }

    const RevealState& reveal = services_.reveals.state();
    std::set<std::string> concealed = concealedBundles(services_.store.value(), services_.scan.items(), reveal.allRevealed(),
                                                       reveal.allowedBundle(), services_.systemInfo.ownBundleIdentifier().value_or(""));
    // Room made for an icon that does not fit goes through the same switches and journal.
    if (reveal.temporary())
        concealed.insert(reveal.temporary()->room.begin(), reveal.temporary()->room.end());
    const std::set<std::string> hiddenBefore = services_.visibility.hiddenBundles();
    services_.visibility.setHiddenBundles(concealed, questions_.running(),
                                          [this, life = life_.watch(), request, completion = std::move(completion)](bool ok) {
                                              if (life.alive())
                                                  answered(request, ok, completion);
                                          });
    // Switches written: the icons beside them move until the system has settled, which its check
    // tells (at once when there is nothing to check).
    if (services_.visibility.hiddenBundles() != hiddenBefore) {
        switchesMoving_ = true;
        if (answeredRequest_ == request)
            switchesSettled(lastAnswerOk_);
        else
            services_.iconsThatDoNotFit.moving(IconsThatDoNotFit::Mover::switches);
    }
}

void CollectionSwitches::answered(std::int64_t request, bool ok, const std::function<void(bool)>& completion)
{
    answeredRequest_ = request;
    lastAnswerOk_ = ok;
    if (request == visibilityRequest_) {
        visibilityFailed_ = !ok;
        switchesSettled(ok);
        updateVisibilityMessage();
        // A failure says itself through the state.
        if (std::exchange(reapplyAnnounced_, false) && ok)
            services_.status.reportOutcome(QStringLiteral("收纳已启用，已重新应用图标布局"));
        consequences_.applied();
    } else {
        ok = false;
    }
    if (completion)
        completion(ok);
}

void CollectionSwitches::switchesSettled(bool scan)
{
    if (!std::exchange(switchesMoving_, false))
        return;
    // Only a scan from now on sees where the icons stand. After a failed write the next scan is
    // the ordinary one: scanning at once would only write the same switches again.
    services_.iconsThatDoNotFit.settled(IconsThatDoNotFit::Mover::switches, true);
    if (scan)
        consequences_.refresh();
}

void CollectionSwitches::updateVisibilityMessage()
{
    using Slot = StatusReports::Slot;
    // The refusal has had its say once its sheet is gone; what the last action came to gives way
    // to the state shown now.
    if (!services_.interactions.sheetOrDialogOpen())
        services_.status.clear(Slot::quitRefusal);
    if (!services_.status.outcomeKept())
        services_.status.clear(Slot::event);
    const QString stateBefore = services_.status.slot(Slot::state);
    // A file of the user's was replaced, and they need to know where the old one is.
    if (const auto aside = services_.visibility.takeSetAsideJournal())
        services_.status.set(Slot::notice,
                             QStringLiteral("恢复记录无法读取，已保留为“") + QString::fromStdString(aside->filename().string())
                                 + QStringLiteral("”；其中可辨认的应用仍会恢复"));
    if (!accessibilityTrusted()) {
        const bool newer = services_.systemInfo.operatingSystemMajorVersion() >= NativeVisibility::minimumMajorVersion;
        services_.status.set(
            Slot::state,
            QString::fromUtf8(newer ? "请到隐私与安全 → 设备控制和数据访问开启理栏宝.app" : "请到隐私与安全 → 辅助功能开启理栏宝.app")
                + QStringLiteral("；授权并重启后生效"));
    } else if (!services_.visibility.isAvailable()) {
        services_.status.set(Slot::state, QStringLiteral("当前系统不支持调整菜单栏图标"));
    } else if (!services_.visibility.hasAccess()) {
        // The general prompt would hide why a grant just chosen did not hold.
        services_.status.set(Slot::state,
                             services_.visibility.grantNotSaved() ? QString::fromStdString(*services_.visibility.problem())
                                                                  : QStringLiteral("点击“启用收纳…”授权，保留专注模式等系统图标"));
    } else if (visibilityFailed_) {
        services_.status.set(Slot::state,
                             services_.visibility.problem() ? QString::fromStdString(*services_.visibility.problem())
                                                            : QStringLiteral("系统未能应用图标布局，图标可能仍在菜单栏显示"));
    } else {
        services_.status.clear(Slot::state);
    }
    // A problem that arises while an outcome is still kept outranks it: news of a success must
    // not hide a failure that came after it.
    if (const QString& state = services_.status.slot(Slot::state); !state.isEmpty() && state != stateBefore) {
        services_.status.dropOutcome();
    }
    const Settings& settings = services_.store.value();
    const std::vector<BarItemPtr>& items = services_.scan.items();
    const auto count =
        std::count_if(items.begin(), items.end(), [&](const BarItemPtr& item) { return !isExcluded(settings, item->bundleID); });
    const bool overflow = !services_.reveals.revealed() && !services_.iconsThatDoNotFit.icons().empty();
    const bool tighterFits = overflow && questions_.tighterSpacingFits && questions_.tighterSpacingFits();
    services_.status.set(Slot::routine,
                         QString::number(count) + QStringLiteral(" 个可调整图标 · ")
                             + (services_.reveals.revealed() ? QStringLiteral("临时显示收纳图标")
                                    : !overflow              ? QStringLiteral("收纳和隐藏自动生效")
                                                             : QString::number(services_.iconsThatDoNotFit.icons().size())
                                        + QStringLiteral(" 个显示的图标在菜单栏放不下")
                                        + (tighterFits ? QStringLiteral("，收紧菜单栏间距后可全部放下") : QString())));
    if (window_) {
        window_->collectOverflowButton->setVisible(!services_.iconsThatDoNotFit.icons().empty());
        window_->tightenSpacingButton->setVisible(tighterFits);
    }
    services_.status.show();
}

void CollectionSwitches::enableCollection()
{
    // With the grant already held nothing is asked; the switches are restored and the layout
    // applied again, which the status line says, as a person clicking again expects to hear.
    const bool alreadyGranted = services_.visibility.hasAccess();
    const Interactions::Hold dialog = services_.dialogHolds.hold();
    const bool granted = services_.visibility.requestAccess();
    if (granted) {
        // Whatever it could not restore stays in the journal; the refresh below applies again.
        [[maybe_unused]] const bool restored = services_.visibility.restoreAtLaunch();
        // The restore cut short any check still waiting on an earlier write; its answer says
        // nothing about the switches now, and the refresh below writes and checks them afresh.
        ++visibilityRequest_;
        services_.dispatch.after(1.0, [this, life = life_.watch()] {
            if (life.alive())
                consequences_.refresh();
        });
    }
    updateVisibilityMessage();
    if (granted && alreadyGranted) {
        services_.status.setMessage(QStringLiteral("收纳已启用，正在重新应用图标布局…"));
        // Whichever apply answers next (the refresh's, or a newer one) says how it went.
        reapplyAnnounced_ = true;
    }
}

void CollectionSwitches::openPermission()
{
    services_.accessibility.isProcessTrustedWithPrompt();
    services_.workspace.openURL("x-apple.systempreferences:com.apple.preference.security");
}

}  // namespace lilanbao
