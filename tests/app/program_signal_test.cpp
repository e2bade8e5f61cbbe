// The system's request to end the program (SIGTERM) while the user is editing: the whole program
// in-process with its real signal watcher and real file panels, so the signal travels the same road
// as in main() and arrives inside whatever event loop is running then: a sheet's menu, a panel's
// question, a blocking panel.
#include "app/program.h"

#include "platform/qt/quit_signal_watcher.h"
#include "sheets/group_editor_button.h"
#include "sheets/group_editor_sheet.h"
#include "support/qt_wait.h"
#include "support/settings_builder.h"
#include "support/temporary_folder.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>

namespace lilanbao {
namespace {

using testing::processEventsUntil;

constexpr const char* collected = "com.clouddock.mac";

QDialog* visibleDialog(const std::function<bool(QDialog&)>& matches)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible() && matches(*dialog))
            return dialog;
    return nullptr;
}

QFileDialog* filePanel()
{
    return qobject_cast<QFileDialog*>(visibleDialog([](QDialog& d) { return qobject_cast<QFileDialog*>(&d) != nullptr; }));
}

QMessageBox* messageBox()
{
    return qobject_cast<QMessageBox*>(visibleDialog([](QDialog& d) { return qobject_cast<QMessageBox*>(&d) != nullptr; }));
}

bool anyDialogVisible()
{
    return visibleDialog([](QDialog&) { return true; }) != nullptr;
}

void sigterm()
{
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
}

// A person at the keyboard: runs `action` once `ready` holds, polled by a timer of its own, so it
// also runs inside the nested event loops the actions start. The timers belong to `owner`.
void once(QObject& owner, std::function<bool()> ready, std::function<void()> action)
{
    auto* timer = new QTimer(&owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ready = std::move(ready), action = std::move(action)] {
        if (!timer->isActive() || !ready())
            return;
        timer->stop();
        action();
    });
    timer->start();
}

// Types a name into the shown file panel and presses its accept button, which asks a question of
// its own ("not found", "replace?"); the signal comes while that question is open.
void typeIntoPanelAndSignalAtItsQuestion(QObject& owner, const QString& name)
{
    once(
        owner, [] { return filePanel() != nullptr; },
        [&owner, name] {
            QFileDialog* panel = filePanel();
            auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(field, nullptr);
            field->setText(name);
            once(
                owner, [] { return messageBox() != nullptr; }, sigterm);
            // The accept button's click; returns once its question is closed.
            QMetaObject::invokeMethod(panel, "accept", Qt::DirectConnection);
        });
}

// The group editor, shown and active; null when it did not open.
GroupEditorSheet* openGroupEditor(AppController& controller)
{
    controller.features().organizationSheets.editGroupsClicked();
    auto* sheet = qobject_cast<GroupEditorSheet*>(controller.features().organizationSheets.organizationSheet());
    return sheet && QTest::qWaitForWindowActive(sheet) ? sheet : nullptr;
}

struct Home {
    testing::TemporaryFolder home;
    std::filesystem::path folder = home.path() / "Library" / "Application Support" / "理栏宝";

    Home()
    {
        // The grant a person gave once, and the settings of earlier runs.
        Program earlier(home.path());
        virtualmac::VirtualMac& mac = earlier.mac();
        const auto bookmark = mac.bookmarks().create(mac.session().controlCenterPreferenceFile());
        EXPECT_TRUE(bookmark);
        PosixFileSystem files(home.path());
        EXPECT_TRUE(files.createFolders(folder));
        EXPECT_TRUE(files.writeAtomically(folder / "menu-bar-access.bookmark", std::string(bookmark->begin(), bookmark->end())));
        EXPECT_TRUE(files.writeAtomically(folder / "settings.json",
                                          testing::SettingsBuilder().profile("P", "默认配置", {{collected, "收纳"}}).seen({}).json()));
        earlier.stopBackgroundWork();
    }

    nlohmann::json profiles() const { return nlohmann::json::parse(testing::readFile(folder / "settings.json"))["profiles"]; }
};

bool switchedOff(Program& program)
{
    for (const auto& app : program.mac().session().scenario().applications)
        if (app.bundleIdentifier == collected)
            return program.mac().session().switchedOff(app.id);
    return false;
}

TEST(program_signal, sigterm_inside_any_nested_menu_question_or_panel_cancels_it_all_and_restores_every_switch)
{
    const struct {
        const char* name;
        // Opens the case's windows; the signal is sent from inside the innermost one's event loop.
        std::function<void(AppController&, QObject& owner, const Home&)> open;
    } cases[] = {
        {"the group editor and its name prompt",
         [](AppController& controller, QObject& owner, const Home&) {
             GroupEditorSheet* sheet = openGroupEditor(controller);
             ASSERT_NE(sheet, nullptr);
             once(
                 owner, [sheet] { return visibleDialog([sheet](QDialog& d) { return &d != sheet; }) != nullptr; }, sigterm);
             QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
         }},
        {"the group editor's 分组选项 menu",
         [](AppController& controller, QObject& owner, const Home&) {
             GroupEditorSheet* sheet = openGroupEditor(controller);
             ASSERT_NE(sheet, nullptr);
             // A group to have options for: named in the sheet's own prompt.
             QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
             QLineEdit* name = nullptr;
             ASSERT_TRUE(processEventsUntil([&] {
                 QDialog* prompt = visibleDialog([sheet](QDialog& d) { return &d != sheet; });
                 name = prompt ? prompt->findChild<QLineEdit*>() : nullptr;
                 return name != nullptr;
             }));
             name->setText(QStringLiteral("工作"));
             QTest::keyClick(name, Qt::Key_Return);
             ASSERT_TRUE(processEventsUntil([&] { return sheet->optionsButton()->isEnabled(); }));
             once(
                 owner, [] { return QApplication::activePopupWidget() != nullptr; }, sigterm);
             QTest::mouseClick(sheet->optionsButton(), Qt::LeftButton);
         }},
        {"the export panel's question whether to replace a file",
         [](AppController& controller, QObject& owner, const Home& home) {
             testing::writeFile(home.home.path() / "理栏宝配置.json", "{}");
             controller.features().configurationFiles.exportClicked();
             typeIntoPanelAndSignalAtItsQuestion(owner, QString::fromStdString((home.home.path() / "理栏宝配置.json").string()));
         }},
        {"the 添加应用 panel's directory not found",
         [](AppController& controller, QObject& owner, const Home& home) {
             controller.features().addedApplications.addApplication();
             typeIntoPanelAndSignalAtItsQuestion(owner, QString::fromStdString((home.home.path() / "没有这个.app").string()));
         }},
        {"the blocking 导入 panel's file not found",
         [](AppController& controller, QObject& owner, const Home& home) {
             typeIntoPanelAndSignalAtItsQuestion(owner, QString::fromStdString((home.home.path() / "没有这个.json").string()));
             controller.features().configurationFiles.importClicked();  // returns once the panel is closed
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        std::optional<int> status;
        {
            Program program(home.home.path());
            QuitSignalWatcher watcher;
            AppController& controller = program.controller();
            QObject::connect(&watcher, &QuitSignalWatcher::quitRequested, &controller, &AppController::requestQuitBySignal);
            controller.setQuitHandler([&](int code) { status = code; });
            controller.applicationDidFinishLaunching(false);
            ASSERT_TRUE(processEventsUntil([&] { return switchedOff(program); })) << "collected";
            const auto profilesBefore = home.profiles();

            QObject owner;
            c.open(controller, owner, home);
            EXPECT_TRUE(processEventsUntil([&] { return status.has_value(); }));
            EXPECT_EQ(status, 0);
            EXPECT_EQ(controller.features().organizationSheets.organizationSheet(), nullptr);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            EXPECT_FALSE(anyDialogVisible());
            EXPECT_FALSE(switchedOff(program)) << "switched back on before the end";
            EXPECT_EQ(testing::readFile(home.folder / "visibility-recovery.json"), "[]");
            EXPECT_EQ(home.profiles(), profilesBefore) << "nothing of what was open saved";
            if (const auto exported = home.home.path() / "理栏宝配置.json"; std::filesystem::exists(exported)) {
                EXPECT_EQ(testing::readFile(exported), "{}") << "nothing exported over the file";
            }
            controller.applicationWillTerminate();
            program.stopBackgroundWork();
        }
    }
}

}  // namespace
}  // namespace lilanbao

namespace lilanbao {
namespace {

// Two signals that arrive before the program gets to read either are two requests: the second
// is what ends a quit that was refused.
TEST(program_signal, two_quick_signals_are_two_requests)
{
    QuitSignalWatcher watcher;
    int requests = 0;
    QObject::connect(&watcher, &QuitSignalWatcher::quitRequested, [&] { ++requests; });
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
    EXPECT_TRUE(testing::processEventsUntil([&] { return requests >= 2; }, 2000));
    QTest::qWait(50);
    EXPECT_EQ(requests, 2);
}

}  // namespace
}  // namespace lilanbao
