#include "features/quitting.h"

#include "features/interactions.h"
#include "features/status_reports.h"
#include "platform/dispatch.h"
#include "platform/qt/nested_loops.h"
#include "visibility/native_visibility.h"

#include <QCoreApplication>

namespace lilanbao {

Quitting::Quitting(Services services, Consequences consequences)
    : services_(services)
    , consequences_(std::move(consequences))
{
}

std::optional<std::string> Quitting::quitToInstallUpdate()
{
    if (terminated_)
        return std::string("理栏宝正在退出");
    if (!applicationShouldTerminate())
        return services_.status.text().toStdString();
    terminate(0);
    return std::nullopt;
}

bool Quitting::applicationShouldTerminate()
{
    QString refusal;
    const bool sheetOpen = services_.interactions.sheetOrDialogOpen();
    if (sheetOpen)
        refusal = QStringLiteral("请先保存或取消正在编辑的设置，再退出或安装更新");
    else if (services_.visibility.release())
        return true;
    else if (services_.visibility.dataFolderFailed())
        refusal = QStringLiteral("未能恢复菜单栏图标：无法读写理栏宝的数据文件夹，请检查磁盘空间与权限后再次退出");
    else
        refusal = QStringLiteral("未能恢复菜单栏图标，请检查收纳授权后再次退出");
    consequences_.showWindow();
    if (sheetOpen) {
        // The window came to the front; its sheet must stay above it, or the window takes no
        // click at all. The refusal stays on the line for as long as the sheet is open.
        consequences_.raiseSheets();
        services_.status.set(StatusReports::Slot::quitRefusal, refusal);
        services_.status.show();
    } else {
        services_.status.setMessage(refusal);
    }
    return false;
}

void Quitting::requestQuit()
{
    if (terminated_ || !applicationShouldTerminate())
        return;
    terminate(0);
}

void Quitting::requestQuitBySignal()
{
    if (terminated_)
        return;
    ++quitSignals_;
    // Steps already under way read the count when they decide.
    if (signalQuitSteps_ > 0)
        return;
    continueQuitAfterSignal();
}

void Quitting::continueQuitAfterSignal()
{
    if (terminated_)
        return;
    ++signalQuitSteps_;
    // A sheet or panel may only go once the menus and boxes inside it have returned from their own
    // event loops: it would be deleted under them. So they close first, and the next step is
    // posted, to run once their loops have unwound.
    if (closeNestedPopups() && signalQuitSteps_ < maximumSignalQuitSteps) {
        afterSignalQuitStep(&Quitting::continueQuitAfterSignal);
        return;
    }
    services_.interactions.cancelAll();
    // A blocking panel returns to its caller, which lets its hold go, only after this returns.
    afterSignalQuitStep(&Quitting::quitAfterSignal);
}

void Quitting::afterSignalQuitStep(void (Quitting::*step)())
{
    services_.dispatch.async([this, life = life_.watch(), step] {
        if (life.alive())
            (this->*step)();
    });
}

void Quitting::quitAfterSignal()
{
    if (terminated_)
        return;
    const Interactions& interactions = services_.interactions;
    // A sheet whose cancelling opened another one, or a panel still unwinding, takes another step.
    if (interactions.sheetOrDialogOpen() && signalQuitSteps_ < maximumSignalQuitSteps) {
        continueQuitAfterSignal();
        return;
    }
    signalQuitSteps_ = 0;
    const bool held = interactions.sheetOrDialogOpen();
    if (!held && applicationShouldTerminate()) {
        terminate(0);
        return;
    }
    if (quitSignals_ < 2) {
        if (held) [[maybe_unused]]
            const bool allowed = applicationShouldTerminate();  // says why on the line
        return;
    }
    // Asked twice: end even with something left open, and the status tells whether every switch
    // is back on. When not, nothing is lost: the journal on disk lists every switch this program
    // turned off and the next start turns them back on.
    terminate(services_.visibility.release() ? 0 : unrestoredExitStatus);
}

void Quitting::terminate(int status)
{
    terminated_ = true;
    if (quitHandler_)
        quitHandler_(status);
    else
        QCoreApplication::exit(status);
}

}  // namespace lilanbao
