#include "app/command_line.h"
#include "app/program.h"
#include "platform/qt/application_accessible.h"
#include "platform/qt/qt_translations.h"
#include "platform/qt/quit_signal_watcher.h"
#include "platform/virtualmac/virtual_mac_home.h"
#include "updates/bundle_installer.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    // Before any thread runs: the variable leaves the environment.
    const auto updateStartMarker = lilanbao::updates::BundleInstaller::takeStartMarker();
    const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
    if (lilanbao::firstRefusedArgument(arguments)) {
        std::fwrite(lilanbao::refusedArgumentMessage.data(), 1, lilanbao::refusedArgumentMessage.size(), stderr);
        std::fputc('\n', stderr);
        return lilanbao::refusedArgumentExitStatus;
    }
    const bool showWindow = lilanbao::wantsShowWindow(arguments);

    // Qt's plug-ins come from the bundle's own folder, which holds only the kinds the program
    // uses, as a Mac bundle's PlugIns does; a bare executable uses the system's.
    std::error_code unreadable;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", unreadable);
    if (const auto bundle = lilanbao::updates::enclosingBundle(unreadable ? std::string(argv[0]) : executable.string())) {
        if (const auto plugins = *bundle / "Contents" / "PlugIns"; std::filesystem::is_directory(plugins))
            QCoreApplication::setLibraryPaths({QString::fromStdString(plugins.string())});
    }
    // Before the application exists, so the accessibility bridge never caches Qt's own interface.
    lilanbao::ApplicationAccessible::install();
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("理栏宝"));
    application.setQuitOnLastWindowClosed(false);
    lilanbao::installChineseTranslations(application);
    // Installed first, so a signal during start-up also takes the ordinary quit path.
    lilanbao::QuitSignalWatcher quitSignals;

    lilanbao::ProgramOptions options;
    options.mainBundle = lilanbao::updates::enclosingBundle(QCoreApplication::applicationFilePath().toStdString());
    options.updateStartMarker = updateStartMarker;

    int status = 0;
    std::shared_ptr<const lilanbao::updates::BundleInstaller> installation;
    {
        // This machine has no macOS: the program runs on the virtual Mac, whose home holds the
        // user's Library and the session's scenario and status files.
        lilanbao::Program program(lilanbao::virtualmac::homeFromEnvironment(), options);
        program.showMenuBarStrip();
        lilanbao::AppController& controller = program.controller();

        QObject::connect(&quitSignals, &lilanbao::QuitSignalWatcher::quitRequested, &controller,
                         &lilanbao::AppController::requestQuitBySignal);
        QObject::connect(&application, &QCoreApplication::aboutToQuit, &controller, &lilanbao::AppController::applicationWillTerminate);
        QTimer::singleShot(0, &controller, [&program, &controller, showWindow] {
            controller.applicationDidFinishLaunching(showWindow);
            program.confirmStarted();
        });

        status = application.exec();
        // The switches are restored by now; background work stops before any port goes away.
        program.stopBackgroundWork();
        installation = program.pendingInstallation();
    }
    // An update replaces the bundle only once this program has let go of everything: its icons
    // are switched back on and its virtual Mac has written its last status.
    if (installation) {
        std::vector<std::string> relaunchArguments(arguments.begin() + 1, arguments.end());
        const auto outcome = installation->installAndRelaunch(relaunchArguments);
        if (!outcome.installed)
            std::fprintf(stderr, "理栏宝: update not installed: %s\n", outcome.error.c_str());
    }
    return status;
}
