#pragma once

#include "controller/app_controller.h"
#include "platform/platform.h"
#include "platform/posix/posix_bundles.h"
#include "platform/posix/posix_file_system.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_dispatch.h"
#include "platform/virtualmac/virtual_mac.h"
#include "platform/virtualmac/virtual_status_bar.h"
#include "updates/bundle_installer.h"
#include "updates/online_updates.h"
#include "updates/update_helper.h"
#include "updates_ui/qt_user_driver.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace lilanbao {

namespace virtualmac {
class HotKeyReporter;
class LocalClickReporter;
class MenuBarStrip;
class WindowReporter;
}  // namespace virtualmac

struct ProgramOptions {
    // The bundle the program runs from (its information file, its icon, what an update
    // replaces); absent when it runs as a bare executable.
    std::optional<std::filesystem::path> mainBundle;
    // Tests only: the certificate authorities the update service trusts instead of the system's.
    std::optional<std::filesystem::path> updateCertificateAuthorities;
    // The marker an update that started this program waits for (`BundleInstaller::takeStartMarker`).
    std::optional<std::filesystem::path> updateStartMarker = {};
    // Tests only: the file operations an update is installed with.
    updates::InstallOperations updateInstallOperations = {};
    // Tests only: the update helper, when not the bundle's own.
    std::optional<std::filesystem::path> updateHelper = {};
};

// The running program on the virtual Mac: every port, the update service, the controller and the
// virtual menu bar strip. Members are built in the order they are declared and torn down in
// reverse, after the background queues have stopped: nothing may still read a port while it is
// destroyed.
//
// Tear-down order: 1. update transfers are cancelled, background work stops and is waited for,
// nothing queued runs any more;
// 2. the strip and its click reporter; 3. the controller (the switches were restored by the quit
// path before the event loop returned); 4. the update service and its windows; 5. the ports;
// 6. the virtual Mac; 7. the dispatch.
class Program {
public:
    // Needs a QApplication. `home` is the virtual Mac's home folder.
    explicit Program(const std::filesystem::path& home, ProgramOptions options = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the strip, listens for clicks on the program's own windows and lets the virtual Mac
    // see keys typed into any window.
    void showMenuBarStrip();
    // Ends every update helper, then stops and waits for background work, which therefore ends
    // at once whatever the network does; called by the destructor, safe to call again.
    void stopBackgroundWork();
    // Once launched: tells an update that started this program that it did, and a bundle this one
    // replaced can go now.
    void confirmStarted();

    AppController& controller() { return *controller_; }
    QtDispatch& dispatch() { return dispatch_; }
    virtualmac::VirtualMac& mac() { return mac_; }
    virtualmac::VirtualStatusBar& statusBar() { return statusBar_; }
    updates::OnlineUpdates& updates() { return *updates_; }
    // The update helpers' client, once the program runs from a bundle.
    updates::UpdateHelper* updateHelper() const { return updateHelper_.get(); }
    updates::QtUserDriver& updateDriver() { return *updateDriver_; }
    // The strip, once shown.
    virtualmac::MenuBarStrip* menuBarStrip() const { return strip_.get(); }

    // After the quit path accepted an update: the installer that swaps the staged bundle in
    // once this program is gone; absent otherwise.
    std::shared_ptr<const updates::BundleInstaller> pendingInstallation() const { return installationPending_ ? installer_ : nullptr; }

private:
    std::unique_ptr<updates::UpdaterController> makeUpdater(updates::UpdaterDelegate& delegate);
    std::filesystem::path updateStateFile() const;

    QtDispatch dispatch_;
    virtualmac::VirtualMac mac_;
    PosixFileSystem fileSystem_;
    PosixBundles bundles_;
    QtDialogs dialogs_;
    virtualmac::VirtualStatusBar statusBar_;
    virtualmac::VirtualHotKeys hotKeys_;
    virtualmac::VirtualEventMonitors eventMonitors_;
    Platform platform_;
    ProgramOptions options_;
    std::optional<Bundle> mainBundle_;
    std::shared_ptr<updates::UpdateHelper> updateHelper_;
    std::shared_ptr<const updates::BundleInstaller> installer_;
    std::unique_ptr<updates::QtUserDriver> updateDriver_;
    std::unique_ptr<updates::OnlineUpdates> updates_;
    bool installationPending_ = false;
    std::unique_ptr<AppController> controller_;
    std::unique_ptr<virtualmac::MenuBarStrip> strip_;
    std::unique_ptr<virtualmac::LocalClickReporter> clickReporter_;
    std::unique_ptr<virtualmac::HotKeyReporter> hotKeyReporter_;
    std::unique_ptr<virtualmac::WindowReporter> windowReporter_;
};

}  // namespace lilanbao
