// Start-up, the application menu, reopening and quitting.
#include "controller/app_controller.h"

#include "controller/accessible_roles.h"
#include "controller/key_names.h"
#include "drawer/drawer_panel.h"
#include "platform/accessibility.h"
#include "platform/dialogs.h"
#include "platform/displays.h"
#include "platform/event_monitors.h"
#include "platform/hot_keys.h"
#include "platform/qt/nested_loops.h"
#include "platform/system_info.h"
#include "settings_window/announcer.h"
#include "settings_window/appearance.h"
#include "settings_window/program_style.h"
#include "settings_window/segmented_control.h"
#include "settings_window/settings_window.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace lilanbao {
namespace {

constexpr double firstScanDelay = 1.0;
constexpr double refreshInterval = 15.0;
constexpr double refreshTolerance = 2.0;
constexpr double visibleThreshold = 15.0;
constexpr double idleThreshold = 90.0;

// Sends a standard editing action to whichever widget has the keyboard focus.
void sendToFirstResponder(const char* slot)
{
    if (QWidget* focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, slot);
}

}  // namespace

AppController::AppController(Platform& platform, QObject* parent)
    : QObject(parent)
    , dialogHolds_(interactions_, platform.dialogs)
    , platform_(platform)
    , status_(platform.dispatch)
    , store_(platform.fileSystem)
    , visibility_(NativeVisibility::Services{platform.fileSystem, platform.preferences, platform.bookmarks, platform.dialogs,
                                             platform.workspace, platform.systemInfo, platform.accessibility, platform.dispatch})
{
    installAccessibleRoles();
    interactions_.setResume([this] { interactionsEnded(); });
    status_.setOutcomeExpired([this] { features_->collectionSwitches.updateVisibilityMessage(); });
    features_ = std::make_unique<Features>(*this, platform);
    store_.setSetAsideHandler([this](const std::filesystem::path& copy) {
        status_.set(StatusReports::Slot::notice,
                    QStringLiteral("设置文件无法读取，已改用默认配置；原文件保留为“") + QString::fromStdString(copy.filename().string())
                        + QStringLiteral("”"));
        status_.show();
    });
}

// The windows are owned here and go with the controller; Qt's own parent links do not apply to
// top-level windows.
AppController::~AppController()
{
    // Holds let go as the windows go; nothing may run for them now.
    interactions_.setResume({});
    // The item list filters the search field's events; a window being destroyed still sends
    // some, and must not reach a list that reads the window.
    features_->itemList.setWindow(nullptr);
    status_.setWindow(nullptr);
    features_->openAtLogin.setWindow(nullptr);
    features_->profiles.setWindow(nullptr);
    features_->organizationSheets.setWindow(nullptr);
    features_->collectionSwitches.setWindow(nullptr);
    window_.reset();
    features_->drawer.destroyPanel();
    // The About window is the update service's listener until it goes.
    features_->programUpdates.destroyAbout();
    mainMenu_.reset();
}

bool AppController::accessibilityTrusted() const
{
    return platform_.accessibility.isProcessTrusted();
}

void AppController::applicationDidFinishLaunching(bool showWindowRequested)
{
    platform_.workspace.setOwnActivationPolicy(ActivationPolicy::accessory);
    buildMainMenu();
    features_->drawer.createStatusItem();
    applyAppearance();
    appearanceObserver_ = platform_.systemInfo.observeAppearance([self = QPointer<AppController>(this)] {
        if (self)
            self->applyAppearance();
    });
    makeWindow();
    features_->drawer.makePanel();
    registerHotKey();

    QPointer<AppController> controller(this);
    features_->programUpdates.start([controller] { return controller && controller->updatesMayProceed(); });

    if (store_.requiresFeatureCleanup() && !store_.save())
        status_.setMessage(QStringLiteral("旧配置整理未保存，请检查磁盘空间与文件权限"));

    QPointer<AppController> self(this);
    // The icons stay where they are; only what the front application's menus cover changes.
    frontObserver_ = platform_.workspace.observeFrontApplication([self] {
        if (self)
            self->features_->iconsThatDoNotFit.update();
    });
    features_->start();

    const auto running = platform_.workspace.runningApplications();
    for (const RunningApplication& app : running) {
        if (!app.bundleIdentifier)
            continue;
        runningBundleIDs_.insert(*app.bundleIdentifier);
        runningProcesses_[app.pid] = *app.bundleIdentifier;
    }
    features_->addedApplications.updateAddedAppOwners(running);

    Dispatch& dispatch = platform_.dispatch;
    workspaceObservation_ = platform_.workspace.observeRunningApplications([self, &dispatch] {
        dispatch.async([self] {
            if (self)
                self->scheduleWorkspaceRefresh();
        });
    });

    // What cannot be restored now stays in the journal; the first apply tries again and the
    // status line shows its problem.
    [[maybe_unused]] const bool restored = visibility_.restoreAtLaunch();

    dispatch.after(firstScanDelay, [self] {
        if (!self)
            return;
        self->features_->newIcons.scanFirstAddedIcons(self->runningBundleIDs_);
        self->refresh();
        self->features_->sceneSwitching.evaluate();
    });
    refreshCycle_.startTimer(dispatch, refreshInterval, refreshTolerance, [self] {
        if (self)
            self->refreshTimerTick();
    });

    if (showWindowRequested || !accessibilityTrusted() || !visibility_.hasAccess())
        showWindow();
}

void AppController::refreshTimerTick()
{
    // The person may allow or remove the login item in the system's settings meanwhile.
    if (windowVisible())
        features_->openAtLogin.update();
    const double threshold = windowVisible() || features_->drawer.panelVisible() ? visibleThreshold : idleThreshold;
    if (platform_.dispatch.uptime() - refreshCycle_.lastStart() >= threshold)
        refresh();
}

bool AppController::windowVisible() const
{
    return window_ && window_->isVisible();
}

void AppController::buildMainMenu()
{
    mainMenu_ = std::make_unique<QMenuBar>();
    // Each entry names its keys itself, as a Mac does; Qt would write "Ctrl+,".
    const auto add = [this](QMenu* menu, const QString& title, const QKeySequence& keys, auto action) {
        QAction* item = menu->addAction(title);
        if (!keys.isEmpty()) {
            item->setText(title + QLatin1Char('\t') + macKeyText(keys));
            item->setShortcut(keys);
            item->setShortcutContext(Qt::ApplicationShortcut);
        }
        connect(item, &QAction::triggered, this, action);
        return item;
    };

    QMenu* app = mainMenu_->addMenu(QStringLiteral("理栏宝"));
    ProgramUpdates& programUpdates = features_->programUpdates;
    add(app, QStringLiteral("关于理栏宝…"), {}, [&programUpdates] { programUpdates.showAboutUpdates(); });
    QAction* updates = add(app, QStringLiteral("检查更新…"), {}, [&programUpdates] { programUpdates.checkForUpdates(); });
    // Validated whenever the menu opens, like every menu item.
    connect(app, &QMenu::aboutToShow, updates, [&programUpdates, updates] { updates->setEnabled(programUpdates.canCheckForUpdates()); });
    updates->setEnabled(programUpdates.canCheckForUpdates());
    add(app, QStringLiteral("设置…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), &AppController::showWindow);
    app->addSeparator();
    add(app, QStringLiteral("退出理栏宝"), QKeySequence(Qt::CTRL | Qt::Key_Q), &AppController::quit);

    QMenu* file = mainMenu_->addMenu(QStringLiteral("文件"));
    add(file, QStringLiteral("关闭窗口"), QKeySequence(Qt::CTRL | Qt::Key_W), &AppController::closeWindow);

    QMenu* edit = mainMenu_->addMenu(QStringLiteral("编辑"));
    const auto editing = [edit](const QString& title, const QKeySequence& keys, const char* slot) {
        QAction* item = edit->addAction(title + QLatin1Char('\t') + macKeyText(keys));
        item->setShortcut(keys);
        item->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(item, &QAction::triggered, item, [slot] { sendToFirstResponder(slot); });
    };
    editing(QStringLiteral("撤销"), QKeySequence(Qt::CTRL | Qt::Key_Z), "undo");
    editing(QStringLiteral("重做"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo");
    edit->addSeparator();
    editing(QStringLiteral("剪切"), QKeySequence(Qt::CTRL | Qt::Key_X), "cut");
    editing(QStringLiteral("复制"), QKeySequence(Qt::CTRL | Qt::Key_C), "copy");
    editing(QStringLiteral("粘贴"), QKeySequence(Qt::CTRL | Qt::Key_V), "paste");
    editing(QStringLiteral("全选"), QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll");

    QMenu* view = mainMenu_->addMenu(QStringLiteral("显示"));
    // The global hot key opens the same search from anywhere; the menu names it beside its own key.
    QAction* search = add(view, QStringLiteral("搜索"), QKeySequence(Qt::CTRL | Qt::Key_F), &AppController::showSearch);
    search->setText(search->text() + QStringLiteral("  全局 ") + macKeyText(searchHotKey()));
    add(view, QStringLiteral("刷新"), QKeySequence(Qt::CTRL | Qt::Key_R), &AppController::refreshClicked);
}

void AppController::registerHotKey()
{
    QPointer<AppController> self(this);
    Dispatch& dispatch = platform_.dispatch;
    hotKeyRef_ = platform_.hotKeys.registerHotKey(searchHotKey(), [self, &dispatch] {
        dispatch.async([self] {
            if (self)
                self->showSearch();
        });
    });
}

void AppController::setIconPainter(IconPainter painter)
{
    iconPainter_ = std::move(painter);
    features_->drawer.iconPainterChanged();
}

void AppController::applyAppearance()
{
    // Every window follows: the settings window, the drawer, the sheets and dialogs.
    if (!qobject_cast<ProgramStyle*>(QApplication::style()))
        QApplication::setStyle(new ProgramStyle());
    QApplication::setPalette(paletteForAppearance(platform_.systemInfo.darkAppearance()));
}

void AppController::showWindow()
{
    platform_.workspace.activateSelf();
    if (window_) {
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    features_->openAtLogin.update();
    refresh();
}

void AppController::showSearch()
{
    features_->drawer.hidePanel();
    if (window_)
        window_->sectionFilter->setSelectedSegment(SettingsWindow::allTab);
    features_->itemList.updateFilter();
    showWindow();
    if (window_) {
        window_->search->setFocus();
        window_->search->selectAll();
    }
}

void AppController::closeWindow()
{
    // The About window in front is the window the user means, not the settings window behind it.
    if (features_->programUpdates.closeAboutInFront())
        return;
    if (windowVisible())
        window_->close();
}

void AppController::refreshClicked()
{
    status_.setMessage(QStringLiteral("正在刷新图标…"));
    visibility_.invalidateValidation();
    refresh();
}

void AppController::quit()
{
    requestQuit();
}

bool AppController::updatesMayProceed() const
{
    const TemporaryReveals& reveals = features_->temporaryReveals;
    return !sheetOrDialogOpen() && !reveals.nativeMenuObservation() && !reveals.revealed();
}

std::optional<std::string> AppController::quitToInstallUpdate()
{
    if (terminated_)
        return std::string("理栏宝正在退出");
    if (!applicationShouldTerminate())
        return message().toStdString();
    terminate(0);
    return std::nullopt;
}

bool AppController::applicationShouldHandleReopen()
{
    showWindow();
    return true;
}

bool AppController::applicationShouldTerminate()
{
    QString refusal;
    const bool sheetOpen = sheetOrDialogOpen();
    if (sheetOpen)
        refusal = QStringLiteral("请先保存或取消正在编辑的设置，再退出或安装更新");
    else if (visibility_.release())
        return true;
    else if (visibility_.dataFolderFailed())
        refusal = QStringLiteral("未能恢复菜单栏图标：无法读写理栏宝的数据文件夹，请检查磁盘空间与权限后再次退出");
    else
        refusal = QStringLiteral("未能恢复菜单栏图标，请检查收纳授权后再次退出");
    showWindow();
    if (sheetOpen) {
        // The window came to the front; its sheet must stay above it, or the window takes no
        // click at all. The refusal stays on the line for as long as the sheet is open.
        raiseSheets();
        status_.set(StatusReports::Slot::quitRefusal, refusal);
        status_.show();
    } else {
        status_.setMessage(refusal);
    }
    return false;
}

void AppController::raiseSheets()
{
    // In creation order, so an alert on a sheet ends up above the sheet.
    for (QDialog* sheet : windowSheets()) {
        sheet->raise();
        sheet->activateWindow();
    }
}

void AppController::requestQuit()
{
    if (terminated_ || !applicationShouldTerminate())
        return;
    terminate(0);
}

void AppController::requestQuitBySignal()
{
    if (terminated_)
        return;
    ++quitSignals_;
    // Steps already under way read the count when they decide.
    if (signalQuitSteps_ > 0)
        return;
    continueQuitAfterSignal();
}

void AppController::continueQuitAfterSignal()
{
    if (terminated_)
        return;
    ++signalQuitSteps_;
    // A sheet or panel may only go once the menus and boxes inside it have returned from their own
    // event loops: it would be deleted under them. So they close first, and the next step is
    // posted, to run once their loops have unwound.
    if (closeNestedPopups() && signalQuitSteps_ < maximumSignalQuitSteps) {
        afterSignalQuitStep(&AppController::continueQuitAfterSignal);
        return;
    }
    cancelInteractions();
    // A blocking panel returns to its caller, which lets its hold go, only after this returns.
    afterSignalQuitStep(&AppController::quitAfterSignal);
}

void AppController::afterSignalQuitStep(void (AppController::*step)())
{
    QPointer<AppController> self(this);
    platform_.dispatch.async([self, step] {
        if (self)
            (self.data()->*step)();
    });
}

void AppController::quitAfterSignal()
{
    if (terminated_)
        return;
    // A sheet whose cancelling opened another one, or a panel still unwinding, takes another step.
    if (sheetOrDialogOpen() && signalQuitSteps_ < maximumSignalQuitSteps) {
        continueQuitAfterSignal();
        return;
    }
    signalQuitSteps_ = 0;
    const bool held = sheetOrDialogOpen();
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
    terminate(visibility_.release() ? 0 : unrestoredExitStatus);
}

void AppController::cancelInteractions()
{
    interactions_.cancelAll();
}

void AppController::terminate(int status)
{
    terminated_ = true;
    if (quitHandler_)
        quitHandler_(status);
    else
        QCoreApplication::exit(status);
}

void AppController::applicationWillTerminate()
{
    refreshCycle_.stop();
    interactions_.setResume({});  // nothing waiting may start now
    workspaceObservation_.reset();
    frontObserver_.reset();
    features_->stop();
    // Quitting was allowed only after a successful release; this second one covers anything
    // switched off since, and has no one left to report to.
    [[maybe_unused]] const bool released = visibility_.release();
}

}  // namespace lilanbao
