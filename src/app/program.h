#pragma once

#include "controller/app_controller.h"
#include "platform/platform.h"
#include "platform/posix/posix_bundles.h"
#include "platform/posix/posix_file_system.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_dispatch.h"
#include "platform/virtualmac/virtual_mac.h"
#include "platform/virtualmac/virtual_status_bar.h"

#include <filesystem>
#include <memory>

namespace lilanbao {

namespace virtualmac {
class HotKeyReporter;
class LocalClickReporter;
class MenuBarStrip;
}  // namespace virtualmac

// The running program on the virtual Mac: every port, the controller and the virtual menu bar
// strip. Members are built in the order they are declared and torn down in reverse, after the
// background queues have stopped: nothing may still read a port while it is destroyed.
//
// Tear-down order: 1. background work stops and is waited for, nothing queued runs any more;
// 2. the strip and its click reporter; 3. the controller (the switches were restored by the quit
// path before the event loop returned); 4. the ports; 5. the virtual Mac; 6. the dispatch.
class Program {
public:
    // Needs a QApplication. `home` is the virtual Mac's home folder.
    explicit Program(const std::filesystem::path& home);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the strip, listens for clicks on the program's own windows and lets the virtual Mac
    // see keys typed into any window.
    void showMenuBarStrip();
    // Stops and waits for background work; called by the destructor, safe to call again.
    void stopBackgroundWork();

    AppController& controller() { return *controller_; }
    QtDispatch& dispatch() { return dispatch_; }
    virtualmac::VirtualMac& mac() { return mac_; }
    // The strip, once shown.
    virtualmac::MenuBarStrip* menuBarStrip() const { return strip_.get(); }

private:
    QtDispatch dispatch_;
    virtualmac::VirtualMac mac_;
    PosixFileSystem fileSystem_;
    PosixBundles bundles_;
    QtDialogs dialogs_;
    virtualmac::VirtualStatusBar statusBar_;
    virtualmac::VirtualHotKeys hotKeys_;
    virtualmac::VirtualEventMonitors eventMonitors_;
    Platform platform_;
    std::unique_ptr<AppController> controller_;
    std::unique_ptr<virtualmac::MenuBarStrip> strip_;
    std::unique_ptr<virtualmac::LocalClickReporter> clickReporter_;
    std::unique_ptr<virtualmac::HotKeyReporter> hotKeyReporter_;
};

}  // namespace lilanbao
