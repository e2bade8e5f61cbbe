// The controller's side of updates: the check entries follow the update service, the About
// window, and the veto while the user edits or icons are revealed.
#include "../updates/fake_updater.h"
#include "controller/app_controller.h"
#include "support/controller_bed.h"
#include "support/items.h"
#include "support/settings_builder.h"
#include "support/update_site.h"
#include "updates/information_keys.h"
#include "updates/signatures.h"
#include "updates_ui/about_updates.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;
using updates::testing::FakeUpdater;

// Adds the version entries to the shared channel description. The testing:: prefix is needed,
// since the plain name would call this function again.
updates::Information soundChannel()
{
    updates::Information information = testing::soundChannel();
    information[updates::shortVersionKey] = std::string("1.0.0");
    information[updates::buildVersionKey] = std::string("100");
    return information;
}

// A controller whose update service runs on a fake updater. Without the service attached, the same
// launch shows how the program behaves with no update channel.
struct Bed : testing::ControllerBed {
    explicit Bed(bool withService = true)
        : ControllerBed(scenarioWith({application("a", "com.a", {statusItem("a")}), application("b", "com.b", {statusItem("b")})}),
                        testing::SettingsBuilder().profile("P", "默认配置", {{"com.a", "收纳"}}).json().c_str())
    {
        updates::OnlineUpdates::Services services;
        // Called by the service when it needs its updater. The service takes ownership, and the
        // bed keeps a plain pointer to steer and inspect the fake.
        services.makeController = [this](updates::UpdaterDelegate& delegate) {
            auto fake = std::make_unique<FakeUpdater>(delegate);
            updater = fake.get();
            return fake;
        };
        // The service is made and attached before launch(), because launching is what starts it.
        service = std::make_unique<updates::OnlineUpdates>(soundChannel(), std::move(services));
        if (withService)
            controller->features().programUpdates.setUpdateService(*service);
        launch();
    }
    // Members of this struct are destroyed before those of its base, so service would go while the
    // controller still refers to it. Resetting the controller first keeps the order right.
    ~Bed() { controller.reset(); }

    // The enabled state of "检查更新…" in the status item's menu, the main menu and the gear menu.
    std::vector<bool> checkEntriesEnabled()
    {
        std::vector<bool> enabled;
        auto* item = platform.statusBar.item();
        // Each right click shows a new menu with the state of that moment, so the last one
        // recorded is the one to read.
        item->click(MouseButton::right);
        for (const MenuEntry& entry : item->menusShown().back())
            if (entry.title == "检查更新…")
                enabled.push_back(entry.enabled);
        QMenu* app = controller->mainMenu()->actions().front()->menu();
        // The main menu is never popped up here, so the signal is raised by hand to let the
        // entries take their current state.
        QMetaObject::invokeMethod(app, "aboutToShow");
        for (QAction* action : app->actions())
            if (action->text() == QStringLiteral("检查更新…"))
                enabled.push_back(action->isEnabled());
        return enabled;
    }

    std::unique_ptr<updates::OnlineUpdates> service;
    // Null until the service has made its updater, which is how a test can tell that launch
    // started it.
    FakeUpdater* updater = nullptr;
};

TEST(updates_in_the_controller, the_check_entries_follow_the_update_service)
{
    Bed without(false);
    EXPECT_EQ(without.checkEntriesEnabled(), (std::vector<bool>{false, false})) << "no update channel without a bundle";

    Bed bed;
    ASSERT_NE(bed.updater, nullptr) << "launch started the service";
    EXPECT_EQ(bed.checkEntriesEnabled(), (std::vector<bool>{true, true}));
    // Nothing is notified of this change. Both entries turn grey because their state is read again
    // when the menus are opened.
    bed.updater->canCheck = false;  // a check is running
    EXPECT_EQ(bed.checkEntriesEnabled(), (std::vector<bool>{false, false}));
}

TEST(updates_in_the_controller, the_about_window_is_made_once_and_the_drawer_goes)
{
    Bed bed;
    // The panel is opened first so that its disappearance can be put down to the About window.
    bed.controller->features().drawer.showPanel();
    ASSERT_TRUE(bed.controller->features().drawer.panel()->isVisible());
    bed.controller->features().programUpdates.showAboutUpdates();
    EXPECT_FALSE(bed.controller->features().drawer.panel()->isVisible());
    QWidget* about = bed.controller->features().programUpdates.aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), QStringLiteral("关于理栏宝"));
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("stowly-update-status"))->text(), QStringLiteral("尚未检查更新"));
    // Closing must only hide the window: the pointer is used again afterwards and has to be the
    // same object.
    about->close();
    bed.controller->features().programUpdates.showAboutUpdates();
    EXPECT_EQ(bed.controller->features().programUpdates.aboutWindow(), about) << "kept, not made again";
    EXPECT_TRUE(about->isVisible());

    // Its check button goes through the same service and shows its status at once.
    QTest::mouseClick(static_cast<updates::AboutUpdates*>(about)->checkButton(), Qt::LeftButton);
    // Neither the count nor the status waits for the queue, so the click has to reach the service
    // and come back to the label directly.
    EXPECT_EQ(bed.updater->checks, 1);
    EXPECT_EQ(static_cast<updates::AboutUpdates*>(about)->status()->text(), QStringLiteral("正在检查更新…"));
}

// The About window has no close box of its own here: Escape closes it, and so does 关闭窗口 (Ctrl-W)
// while it is in front, leaving the settings window behind it open.
TEST(updates_in_the_controller, escape_or_close_window_closes_the_about_window_in_front)
{
    Bed bed;
    // The settings window has to be open behind the About window, or its staying visible would
    // show nothing.
    bed.controller->showWindow();
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "关闭窗口");
        bed.controller->features().programUpdates.showAboutUpdates();
        QWidget* about = bed.controller->features().programUpdates.aboutWindow();
        about->activateWindow();
        // Activation arrives through the event loop. closeWindow() picks its target by which
        // window is in front, so the test waits until that is settled.
        ASSERT_TRUE(QTest::qWaitForWindowActive(about));
        if (escape)
            QTest::keyClick(about, Qt::Key_Escape);
        else
            bed.controller->features().settingsWindow.closeWindow();
        EXPECT_FALSE(about->isVisible());
        EXPECT_TRUE(bed.controller->window()->isVisible());
    }
    // The same call as in the loop, now with the About window hidden, so it falls through to the
    // settings window.
    bed.controller->features().settingsWindow.closeWindow();
    EXPECT_FALSE(bed.controller->window()->isVisible()) << "with no About in front, the settings window closes";
}

TEST(updates_in_the_controller, checks_wait_while_a_sheet_is_open_or_icons_are_revealed)
{
    Bed bed;
    bed.controller->features().organizationSheets.editGroupsClicked();
    ASSERT_NE(bed.controller->features().organizationSheets.organizationSheet(), nullptr);
    bed.controller->features().programUpdates.checkForUpdates();
    EXPECT_EQ(bed.updater->checks, 0);
    EXPECT_EQ(bed.service->statusText(), "请先完成或取消正在编辑的设置，再检查更新");
    // The result is true when something stands in the way, so here it reports the open sheet as a
    // reason to hold back.
    EXPECT_TRUE(bed.service->mayPerformUpdateCheck()) << "scheduled checks wait too";

    // The sheet goes before the reveal starts, so the next refusal can only come from the revealed
    // icons.
    bed.controller->features().organizationSheets.organizationSheet()->reject();
    bed.controller->features().temporaryReveals.revealCollected();
    ASSERT_TRUE(bed.controller->features().temporaryReveals.revealed());
    bed.controller->features().programUpdates.checkForUpdates();
    EXPECT_EQ(bed.updater->checks, 0);

    bed.controller->features().temporaryReveals.hideAgain();
    bed.controller->features().programUpdates.checkForUpdates();
    // Exactly one: the two refused checks were dropped, not saved up to run once the way was free.
    EXPECT_EQ(bed.updater->checks, 1);
    EXPECT_EQ(bed.service->statusText(), "正在检查更新…");
}

TEST(updates_in_the_controller, installing_takes_the_quit_path_and_a_sheet_vetoes_it)
{
    Bed bed;
    // The collected icon must be off at the start, or finding it on at the end would prove
    // nothing.
    ASSERT_TRUE(bed.session().switchedOff("a"));
    bed.controller->features().organizationSheets.editGroupsClicked();
    // A returned text is the reason for refusing, and no value means that the quit went ahead.
    // quits counts the times the program was actually told to end, so it stays at zero here.
    EXPECT_EQ(bed.controller->quitToInstallUpdate(), std::optional<std::string>("请先保存或取消正在编辑的设置，再退出或安装更新"));
    EXPECT_EQ(bed.quits, 0);
    EXPECT_TRUE(bed.controller->window()->isVisible()) << "the message is shown in the settings window";

    bed.controller->features().organizationSheets.organizationSheet()->reject();
    // The same call succeeds as soon as the sheet is gone. It takes the ordinary quit path, so the
    // switches are restored within the call and no time has to pass.
    EXPECT_EQ(bed.controller->quitToInstallUpdate(), std::nullopt);
    EXPECT_EQ(bed.quits, 1);
    EXPECT_FALSE(bed.session().switchedOff("a")) << "every switch is back on before the program quits";
}

}  // namespace
}  // namespace lilanbao
