#include "app/command_line.h"
#include "controller/app_controller.h"
#include "platform/platform.h"
#include "platform/posix/posix_bundles.h"
#include "platform/posix/posix_file_system.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_dispatch.h"
#include "platform/qt/quit_signal_watcher.h"
#include "platform/virtualmac/virtual_mac.h"
#include "platform/virtualmac/virtual_mac_home.h"
#include "platform/virtualmac/virtual_status_bar.h"
#include "platform/virtualmac/view/local_click_reporter.h"
#include "platform/virtualmac/view/menu_bar_strip.h"
#include "platform/virtualmac/view/virtual_icon_painter.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
    if (lilanbao::firstRefusedArgument(arguments)) {
        std::fwrite(lilanbao::refusedArgumentMessage.data(), 1, lilanbao::refusedArgumentMessage.size(), stderr);
        std::fputc('\n', stderr);
        return lilanbao::refusedArgumentExitStatus;
    }
    const bool showWindow = lilanbao::wantsShowWindow(arguments);

    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("理栏宝"));
    application.setQuitOnLastWindowClosed(false);
    // Installed first, so a signal during start-up also takes the ordinary quit path.
    lilanbao::QuitSignalWatcher quitSignals;

    // This machine has no macOS: the program runs on the virtual Mac, whose home holds the
    // user's Library and the session's scenario and status files.
    const std::filesystem::path home = lilanbao::virtualmac::homeFromEnvironment();
    lilanbao::QtDispatch dispatch;
    lilanbao::virtualmac::VirtualMac mac(home, dispatch);
    mac.startWatching();
    lilanbao::PosixFileSystem fileSystem(home);
    lilanbao::PosixBundles bundles;
    lilanbao::QtDialogs dialogs;
    lilanbao::virtualmac::VirtualStatusBar statusBar(mac.session());
    lilanbao::virtualmac::VirtualHotKeys hotKeys;
    lilanbao::virtualmac::VirtualEventMonitors eventMonitors(mac.session());

    lilanbao::Platform platform{mac.accessibility(), mac.workspace(), bundles,      fileSystem,      mac.systemInfo(),
                                mac.preferences(),   mac.bookmarks(), mac.displays(), mac.inputEvents(), statusBar,
                                hotKeys,             dispatch,        dialogs,        eventMonitors};
    lilanbao::AppController controller(platform);
    controller.setIconPainter(&lilanbao::virtualmac::paintVirtualIcon);

    // The virtual Mac's menu bar, as a person sees it.
    lilanbao::virtualmac::MenuBarStrip strip(mac, statusBar);
    strip.show();
    lilanbao::virtualmac::LocalClickReporter clickReporter(mac.session(), &strip);
    application.installEventFilter(&clickReporter);

    QObject::connect(&quitSignals, &lilanbao::QuitSignalWatcher::quitRequested, &controller,
                     &lilanbao::AppController::requestQuit);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &controller,
                     &lilanbao::AppController::applicationWillTerminate);
    QTimer::singleShot(0, &controller, [&controller, showWindow] { controller.applicationDidFinishLaunching(showWindow); });

    return application.exec();
}
