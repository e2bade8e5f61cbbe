#include "app/command_line.h"
#include "controller/app_controller.h"
#include "platform/platform.h"
#include "platform/posix/posix_file_system.h"
#include "platform/qt/quit_signal_watcher.h"
#include "platform/virtualmac/virtual_mac_home.h"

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

    lilanbao::PosixFileSystem fileSystem(lilanbao::virtualmac::homeFromEnvironment());
    lilanbao::Platform platform{fileSystem};
    lilanbao::AppController controller(platform);

    lilanbao::QuitSignalWatcher quitSignals;
    QObject::connect(&quitSignals, &lilanbao::QuitSignalWatcher::quitRequested, &controller,
                     &lilanbao::AppController::requestQuit);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &controller,
                     &lilanbao::AppController::applicationWillTerminate);
    QTimer::singleShot(0, &controller, [&controller, showWindow] { controller.applicationDidFinishLaunching(showWindow); });

    return application.exec();
}
