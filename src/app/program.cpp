/*
 * Builds the running program from its parts and takes it down again. The constructor wires the
 * virtual Mac's ports into one platform, prepares the update parts, and then creates the
 * controller on top of them. Update requests pass from the update service through a factory
 * callback to an updater that shares the helper, installer and driver built here. A quit accepted
 * for an update sets a flag that lets the caller fetch the installer before this object is
 * destroyed. Tear-down first stops background work, then releases users before what they use.
 */
#include "app/program.h"

#include "platform/virtualmac/view/hot_key_reporter.h"
#include "platform/virtualmac/view/local_click_reporter.h"
#include "platform/virtualmac/view/menu_bar_strip.h"
#include "platform/virtualmac/view/virtual_icon_painter.h"
#include "platform/virtualmac/view/window_reporter.h"
#include "settings/store.h"
#include "updates/information_keys.h"
#include "updates/standard_updater.h"
#include "updates/update_state.h"

#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPixmap>

namespace lilanbao {
namespace {

// A missing bundle and a missing key both give an empty string, so callers cannot tell the two
// apart.
QString infoString(const std::optional<Bundle>& bundle, const char* key)
{
    return bundle ? QString::fromStdString(bundle->infoText(key).value_or("")) : QString();
}

}  // namespace

// The initialisers depend on the declaration order in the class: the bundle is opened through
// `bundles_` and from the member `options_`, because the parameter `options` has already been
// moved from by then.
Program::Program(const std::filesystem::path& home, ProgramOptions options)
    : mac_(home, dispatch_)
    , fileSystem_(home)
    , statusBar_(mac_.session())
    , eventMonitors_(mac_.session())
    , platform_{mac_.accessibility(), mac_.workspace(),   bundles_,   fileSystem_, mac_.systemInfo(), mac_.preferences(), mac_.bookmarks(),
                mac_.displays(),      mac_.inputEvents(), statusBar_, hotKeys_,    dispatch_,         dialogs_,           eventMonitors_,
                mac_.loginItems()}
    , options_(std::move(options))
    , mainBundle_(options_.mainBundle ? bundles_.open(*options_.mainBundle) : std::nullopt)
{
    if (mainBundle_) {
        const auto icon = mainBundle_->url / "Contents" / "Resources" / "AppIcon.png";
        // Read as the PNG it is, by Qt's own reader: one allowed to guess the format loads every
        // image plugin to ask it.
        QImageReader reader(QString::fromStdString(icon.string()), "png");
        reader.setAutoDetectImageFormat(false);
        // A missing or unreadable icon yields a null image, and the window icon is then left as it
        // was.
        if (const QImage image = std::filesystem::exists(icon) ? reader.read() : QImage(); !image.isNull())
            QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
        mac_.reportOwnBundle({mainBundle_->url.string(), infoString(mainBundle_, updates::shortVersionKey).toStdString(),
                              infoString(mainBundle_, updates::buildVersionKey).toStdString()});
        // Held as non-const here because the failure recorder still has to be set; the member it
        // is moved into only gives const access.
        auto installer = std::make_shared<updates::BundleInstaller>(std::make_shared<PosixBundles>(), mainBundle_->url,
                                                                    options_.updateInstallOperations);
        // An install that does not happen is noted where the updater of the program that starts
        // next reads it. That is after this program's parts are gone: the note has its own writer.
        installer->setFailureRecorder([files = std::make_shared<PosixFileSystem>(home),
                                       stateFile = updateStateFile()](const updates::BundleInstaller::Outcome& outcome) {
            // An outcome without a failure leaves the state file untouched.
            if (!outcome.failure)
                return;
            // Unnoted (the file cannot be read or written), it is told on stderr only.
            [[maybe_unused]] const bool noted = updates::recordFailedInstall(
                *files, stateFile, updates::FailedInstall{outcome.version, outcome.shortVersion, *outcome.failure});
        });
        installer_ = std::move(installer);
    }
    if (mainBundle_ || options_.updateHelper) {
        updates::UpdateHelper::Options helper;
        // The argument of `value_or` is evaluated even when a helper was given, so it has to check
        // for the bundle itself: with a helper option and no bundle, `mainBundle_->url` would
        // otherwise be read from an empty optional.
        helper.executable = options_.updateHelper.value_or(
            mainBundle_ ? mainBundle_->url / "Contents" / "Helpers" / updates::UpdateHelper::executableName : std::filesystem::path());
        helper.settings.certificateAuthorities = options_.updateCertificateAuthorities;
        updateHelper_ = std::make_shared<updates::UpdateHelper>(std::move(helper));
    }
    // Created after the icon is set above, since it is handed the window icon as it is at this
    // moment.
    updateDriver_ = std::make_unique<updates::QtUserDriver>(infoString(mainBundle_, updates::shortVersionKey), QApplication::windowIcon());

    updates::OnlineUpdates::Services services;
    // The factory reads the helper, the installer and the driver, so all three are set up before
    // the service that receives it.
    services.makeController = [this](updates::UpdaterDelegate& delegate) { return makeUpdater(delegate); };
    services.dispatch = &dispatch_;
    services.bringToFront = [this] { mac_.workspace().activateSelf(); };
    services.formatDate = [](double seconds) {
        // The date arrives in seconds since 1970 and Qt wants milliseconds: 1.5 becomes 1500, and
        // anything finer than a millisecond is cut off.
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000));
        return QLocale().toString(date, QLocale::ShortFormat).toStdString();
    };
    updates_ = std::make_unique<updates::OnlineUpdates>(mainBundle_ ? mainBundle_->info : updates::Information{}, std::move(services));

    controller_ = std::make_unique<AppController>(platform_);
    controller_->features().programUpdates.setUpdateService(*updates_);
    // Logging out asks the program to quit as the system does, through its ordinary quit path.
    mac_.logOutHandler = [this] {
        if (controller_)
            controller_->requestQuitBySignal();
    };
    mac_.startWatching();
    controller_->setIconPainter(&virtualmac::paintVirtualIcon);
}

// Without a bundle the installer is null and the key and installed version stay unset; the helper
// is null too unless the options named one.
std::unique_ptr<updates::UpdaterController> Program::makeUpdater(updates::UpdaterDelegate& delegate)
{
    updates::UpdaterSetup setup;
    setup.work = updateHelper_;
    setup.installer = installer_;
    if (mainBundle_) {
        setup.publicKey = updates::publicKeyOf(mainBundle_->info).value_or("");
        setup.installedVersion = mainBundle_->infoText(updates::buildVersionKey).value_or("");
    }
    setup.systemVersion = std::to_string(mac_.systemInfo().operatingSystemMajorVersion());
    setup.stateFile = updateStateFile();
    // An empty result means the quit was accepted, and only then does `pendingInstallation` hand
    // out the installer. A later refusal clears the flag again. The controller is looked up when
    // this is called, as it is created after the update service.
    setup.quitToInstall = [this]() -> std::optional<std::string> {
        auto refusal = controller_->quitToInstallUpdate();
        installationPending_ = !refusal;
        return refusal;
    };
    return std::make_unique<updates::StandardUpdater>(delegate, *updateDriver_, dispatch_, fileSystem_, std::move(setup));
}

Program::~Program()
{
    stopBackgroundWork();
    // The handler captures this object, so it is removed before the controller it calls goes away.
    mac_.logOutHandler = nullptr;
    if (clickReporter_)
        QApplication::instance()->removeEventFilter(clickReporter_.get());
    if (hotKeyReporter_)
        QApplication::instance()->removeEventFilter(hotKeyReporter_.get());
    if (windowReporter_)
        QApplication::instance()->removeEventFilter(windowReporter_.get());
    // The reporters go first because two of them hold a plain pointer to the strip.
    clickReporter_.reset();
    hotKeyReporter_.reset();
    windowReporter_.reset();
    strip_.reset();
    // The controller was given a reference to the update service, and the updater one to the
    // driver, so each is released before what it refers to.
    controller_.reset();
    updates_.reset();
    updateDriver_.reset();
}

// Qt runs the filter installed last first, so an event reaches the window reporter, then the hot
// key reporter, then the click reporter. The strip must exist before the reporters that take its
// pointer.
void Program::showMenuBarStrip()
{
    strip_ = std::make_unique<virtualmac::MenuBarStrip>(mac_, statusBar_);
    strip_->setOwnMainMenu([this] { return controller_ ? controller_->mainMenu() : nullptr; });
    strip_->show();
    clickReporter_ = std::make_unique<virtualmac::LocalClickReporter>(mac_.session(), strip_.get());
    QApplication::instance()->installEventFilter(clickReporter_.get());
    hotKeyReporter_ = std::make_unique<virtualmac::HotKeyReporter>(hotKeys_);
    QApplication::instance()->installEventFilter(hotKeyReporter_.get());
    windowReporter_ = std::make_unique<virtualmac::WindowReporter>(mac_, strip_.get());
    QApplication::instance()->installEventFilter(windowReporter_.get());
}

void Program::stopBackgroundWork()
{
    // A feed or archive transfer would otherwise hold the wait below for as long as a server
    // keeps it alive.
    if (updateHelper_)
        updateHelper_->cancelAll();
    dispatch_.stop();
}

// The file sits in the same folder as the settings store's default file.
std::filesystem::path Program::updateStateFile() const
{
    return Store::defaultURL(fileSystem_).parent_path() / updates::updateStateFileName;
}

// Does nothing for a bare executable, which has no bundle to confirm.
void Program::confirmStarted()
{
    if (mainBundle_)
        updates::BundleInstaller::confirmStarted(mainBundle_->url, options_.updateStartMarker);
}

}  // namespace lilanbao
