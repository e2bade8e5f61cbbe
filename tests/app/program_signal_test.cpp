// The system's request to end the program (SIGTERM) while the user is editing: the whole program
// in-process with its real signal watcher, so the signal travels the same road as in main().
#include "app/program.h"

#include "platform/qt/quit_signal_watcher.h"
#include "sheets/group_editor_button.h"
#include "sheets/group_editor_sheet.h"
#include "support/qt_wait.h"
#include "support/settings_builder.h"
#include "support/temporary_folder.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>

namespace lilanbao {
namespace {

using testing::processEventsUntil;

TEST(program_signal, sigterm_with_the_group_editor_and_its_name_prompt_open_cancels_both_and_restores_every_switch)
{
    testing::TemporaryFolder home;
    const auto folder = home.path() / "Library" / "Application Support" / "理栏宝";
    const std::string settings = testing::SettingsBuilder().profile("P", "默认配置", {{"com.clouddock.mac", "收纳"}}).seen({}).json();
    {
        // The grant a person gave once, and the settings of earlier runs.
        Program earlier(home.path());
        virtualmac::VirtualMac& mac = earlier.mac();
        const auto bookmark = mac.bookmarks().create(mac.session().controlCenterPreferenceFile());
        ASSERT_TRUE(bookmark);
        PosixFileSystem files(home.path());
        ASSERT_TRUE(files.createFolders(folder));
        ASSERT_TRUE(files.writeAtomically(folder / "menu-bar-access.bookmark", std::string(bookmark->begin(), bookmark->end())));
        ASSERT_TRUE(files.writeAtomically(folder / "settings.json", settings));
        earlier.stopBackgroundWork();
    }
    std::optional<int> status;
    {
        Program program(home.path());
        virtualmac::VirtualMac& mac = program.mac();
        QuitSignalWatcher watcher;
        AppController& controller = program.controller();
        QObject::connect(&watcher, &QuitSignalWatcher::quitRequested, &controller, &AppController::requestQuitBySignal);
        controller.setQuitHandler([&](int code) { status = code; });
        controller.applicationDidFinishLaunching(false);

        const auto clouddockOff = [&] {
            for (const auto& app : mac.session().scenario().applications)
                if (app.bundleIdentifier == "com.clouddock.mac")
                    return mac.session().switchedOff(app.id);
            return false;
        };
        ASSERT_TRUE(processEventsUntil(clouddockOff)) << "collected";

        controller.editGroupsClicked();
        auto* sheet = qobject_cast<GroupEditorSheet*>(controller.organizationSheet());
        ASSERT_NE(sheet, nullptr);
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);  // the name prompt opens on the sheet
        const auto promptOpen = [&] {
            const auto widgets = QApplication::allWidgets();
            return std::any_of(widgets.begin(), widgets.end(), [&](QWidget* widget) {
                auto* dialog = qobject_cast<QDialog*>(widget);
                return dialog && dialog != sheet && dialog->isVisible();
            });
        };
        ASSERT_TRUE(processEventsUntil(promptOpen));

        const auto profiles = [&] { return nlohmann::json::parse(testing::readFile(folder / "settings.json"))["profiles"]; };
        const auto profilesBefore = profiles();
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        EXPECT_TRUE(processEventsUntil([&] { return status.has_value(); }));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(controller.organizationSheet(), nullptr);
        EXPECT_FALSE(promptOpen());
        EXPECT_FALSE(clouddockOff()) << "switched back on before the end";
        EXPECT_EQ(profiles(), profilesBefore) << "nothing of the sheet saved";
        controller.applicationWillTerminate();
        program.stopBackgroundWork();
    }
}

}  // namespace
}  // namespace lilanbao
