// Start-up and the end of the program, across the features.
#include "controller/app_controller.h"

#include "controller/accessible_roles.h"
#include "platform/accessibility.h"
#include "platform/system_info.h"
#include "platform/workspace.h"
#include "settings_window/appearance.h"
#include "settings_window/program_style.h"

#include <QApplication>
#include <QPointer>

namespace lilanbao {

AppController::AppController(Platform& platform, QObject* parent)
    : QObject(parent)
    , platform_(platform)
    , dialogHolds_(interactions_, platform.dialogs)
    , status_(platform.dispatch)
    , store_(platform.fileSystem)
    , visibility_(NativeVisibility::Services{platform.fileSystem, platform.preferences, platform.bookmarks, platform.dialogs,
                                             platform.workspace, platform.systemInfo, platform.accessibility, platform.dispatch})
{
    installAccessibleRoles();
    status_.setOutcomeExpired([this] { features_->collectionSwitches.updateVisibilityMessage(); });
    features_ = std::make_unique<Features>(*this, platform);
    store_.setSetAsideHandler([this](const std::filesystem::path& copy) {
        status_.set(StatusReports::Slot::notice,
                    QStringLiteral("设置文件无法读取，已改用默认配置；原文件保留为“") + QString::fromStdString(copy.filename().string())
                        + QStringLiteral("”"));
        status_.show();
    });
}

// The windows are owned by their features and go with the controller, in this order; Qt's own
// parent links do not apply to top-level windows.
AppController::~AppController()
{
    // Holds let go as the windows go; nothing may run for them now.
    interactions_.setResume({});
    features_->settingsWindow.destroyWindow();
    features_->drawer.destroyPanel();
    // The About window is the update service's listener until it goes.
    features_->programUpdates.destroyAbout();
    features_->mainMenu.destroy();
}

bool AppController::accessibilityTrusted() const
{
    return platform_.accessibility.isProcessTrusted();
}

void AppController::applicationDidFinishLaunching(bool showWindowRequested)
{
    platform_.workspace.setOwnActivationPolicy(ActivationPolicy::accessory);
    Features& features = *features_;
    features.mainMenu.build();
    features.drawer.createStatusItem();
    applyAppearance();
    appearanceObserver_ = platform_.systemInfo.observeAppearance([self = QPointer<AppController>(this)] {
        if (self)
            self->applyAppearance();
    });
    features.settingsWindow.makeWindow();
    features.drawer.makePanel();
    features.mainMenu.registerHotKey();

    // An update waits while the person is in the middle of something.
    features.programUpdates.start([this] {
        const TemporaryReveals& reveals = features_->temporaryReveals;
        return !interactions_.sheetOrDialogOpen() && !reveals.nativeMenuObservation() && !reveals.revealed();
    });

    if (store_.requiresFeatureCleanup() && !store_.save())
        status_.setMessage(QStringLiteral("旧配置整理未保存，请检查磁盘空间与文件权限"));

    features.start();

    // What cannot be restored now stays in the journal; the first apply tries again and the
    // status line shows its problem.
    [[maybe_unused]] const bool restored = visibility_.restoreAtLaunch();
    features.menuBarScans.beginScanning();

    if (showWindowRequested || !accessibilityTrusted() || !visibility_.hasAccess())
        showWindow();
}

bool AppController::applicationShouldHandleReopen()
{
    showWindow();
    return true;
}

void AppController::applicationWillTerminate()
{
    interactions_.setResume({});  // nothing waiting may start now
    features_->stop();
    // Quitting was allowed only after a successful release; this second one covers anything
    // switched off since, and has no one left to report to.
    [[maybe_unused]] const bool released = visibility_.release();
}

void AppController::setIconPainter(IconPainter painter)
{
    iconPainter_ = std::move(painter);
    features_->drawer.iconPainterChanged();
}

void AppController::applyAppearance()
{
    if (!qobject_cast<ProgramStyle*>(QApplication::style()))
        QApplication::setStyle(new ProgramStyle());
    QApplication::setPalette(paletteForAppearance(platform_.systemInfo.darkAppearance()));
}

}  // namespace lilanbao
