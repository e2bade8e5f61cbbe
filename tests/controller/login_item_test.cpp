// Opening at login: the "⋯" menu's check mark follows the system's login item record, a change
// says what it came to, approval is asked for with the way to give it, and a failure changes
// nothing.
#include "controller/app_controller.h"

#include "support/controller_bed.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

const std::string bundlePath = "/Applications/理栏宝.app";

struct Bed : testing::ControllerBed {
    explicit Bed(const std::function<void(virtualmac::Scenario&)>& change = {}, bool bundled = true)
        : ControllerBed(scenario(change), testing::SettingsBuilder().profile("P", "n", {{"com.a", "收纳"}}).json().c_str())
    {
        if (bundled)
            platform.mac.mac.reportOwnBundle({bundlePath, "1.0", "1"});
        launch();
        controller->showWindow();
        dispatch().runUntilIdle();
    }
    static virtualmac::Scenario scenario(const std::function<void(virtualmac::Scenario&)>& change)
    {
        auto s = scenarioWith({application("a", "com.a", {statusItem("a")})});
        if (change)
            change(s);
        return s;
    }

    QAction* option(QMenu& menu) const
    {
        for (QAction* action : menu.actions())
            if (action->text() == QStringLiteral("登录时打开理栏宝"))
                return action;
        return nullptr;
    }
    // Chooses the option from a freshly built "⋯" menu, as a click does; its check mark before.
    bool choose()
    {
        const auto menu = controller->features().settingsWindow.makeProfileActionsMenu();
        QAction* entry = option(*menu);
        EXPECT_TRUE(entry && entry->isEnabled() && entry->isCheckable());
        const bool checked = entry && entry->isChecked();
        if (entry)
            entry->trigger();
        return checked;
    }
    bool checked() const
    {
        const auto menu = controller->features().settingsWindow.makeProfileActionsMenu();
        return option(*menu)->isChecked();
    }
    bool stored() const { return controller->store().value().additions->openAtLogin; }
    std::string message() const { return controller->window()->message->text().toStdString(); }
    bool approvalOffered() const { return !controller->window()->loginApprovalButton->isHidden(); }
    virtualmac::VirtualLoginItems& loginItems() { return platform.mac.mac.loginItems(); }
};

// Each status the system can report, what the menu shows for it and what choosing it does.
TEST(login_item, each_status_shows_its_check_mark_and_choosing_changes_it)
{
    struct Case {
        const char* name;
        std::function<void(virtualmac::Scenario&)> scenario;
        bool bundled;
        LoginItemStatus before;
        LoginItemStatus after;
        const char* message;
    };
    const Case cases[] = {
        {"not registered", {}, true, LoginItemStatus::notRegistered, LoginItemStatus::enabled, "登录时将自动打开理栏宝"},
        {"requires approval", [](virtualmac::Scenario& s) { s.loginItemsRequireApproval = true; }, true, LoginItemStatus::notRegistered,
         LoginItemStatus::requiresApproval, "已登记为登录项，还需要你在系统设置中允许"},
        {"not found", {}, false, LoginItemStatus::notFound, LoginItemStatus::notFound, "未能设置登录时打开：找不到理栏宝的应用程序包"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bed bed(c.scenario, c.bundled);
        EXPECT_EQ(bed.controller->features().openAtLogin.status(), c.before);
        EXPECT_FALSE(bed.choose());
        EXPECT_EQ(bed.controller->features().openAtLogin.status(), c.after);
        EXPECT_EQ(bed.message(), c.message);
        const bool on = c.after == LoginItemStatus::enabled || c.after == LoginItemStatus::requiresApproval;
        EXPECT_EQ(bed.checked(), on);
        EXPECT_EQ(bed.stored(), on);
        EXPECT_EQ(bed.approvalOffered(), c.after == LoginItemStatus::requiresApproval);
    }

    // Enabled: choosing it again takes the login item away.
    Bed bed;
    bed.choose();
    ASSERT_EQ(bed.controller->features().openAtLogin.status(), LoginItemStatus::enabled);
    EXPECT_TRUE(bed.choose());
    EXPECT_EQ(bed.controller->features().openAtLogin.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(bed.checked());
    EXPECT_FALSE(bed.stored());
    EXPECT_EQ(bed.message(), "登录时不再打开理栏宝");
    EXPECT_TRUE(bed.loginItems().entries()->empty());
}

// Waiting for approval, the status line says so and offers the system's Login Items settings;
// once the person allows it there, the line and the button go at the next look.
TEST(login_item, approval_is_asked_for_with_the_way_to_give_it)
{
    Bed bed([](virtualmac::Scenario& s) { s.loginItemsRequireApproval = true; });
    bed.choose();
    bed.controller->refresh();  // a later state update drops the event text, not the request
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(bed.message(), "登录时打开理栏宝还需要你的允许：点“打开登录项设置”，在登录项中允许理栏宝");
    ASSERT_TRUE(bed.approvalOffered());
    QTest::mouseClick(bed.controller->window()->loginApprovalButton, Qt::LeftButton);
    const auto events = bed.session().eventLog();
    EXPECT_NE(std::find(events.begin(), events.end(), "open System Settings: Login Items"), events.end());

    ASSERT_TRUE(bed.loginItems().approve(bundlePath, true));
    bed.dispatch().advance(16);  // the window's next look at the record
    EXPECT_EQ(bed.controller->features().openAtLogin.status(), LoginItemStatus::enabled);
    EXPECT_FALSE(bed.approvalOffered());
    EXPECT_EQ(bed.message().find("还需要你的允许"), std::string::npos);
    EXPECT_TRUE(bed.checked());
}

// A registration the system refuses says why and changes nothing: no record, no stored choice,
// no check mark. The same for taking it away.
TEST(login_item, a_refused_change_says_why_and_changes_nothing)
{
    Bed bed([](virtualmac::Scenario& s) { s.loginItemsError = "Operation not permitted"; });
    bed.choose();
    EXPECT_EQ(bed.message(), "未能设置登录时打开：Operation not permitted");
    EXPECT_EQ(bed.controller->features().openAtLogin.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(bed.checked());
    EXPECT_FALSE(bed.stored());
    EXPECT_FALSE(std::filesystem::exists(bed.loginItems().recordFile()));

    auto scenario = bed.session().scenario();
    scenario.loginItemsError.clear();
    bed.session().applyScenario(scenario);
    bed.choose();
    ASSERT_EQ(bed.controller->features().openAtLogin.status(), LoginItemStatus::enabled);
    scenario.loginItemsError = "Operation not permitted";
    bed.session().applyScenario(scenario);
    bed.choose();
    EXPECT_EQ(bed.message(), "未能取消登录时打开：Operation not permitted");
    EXPECT_EQ(bed.controller->features().openAtLogin.status(), LoginItemStatus::enabled);
    EXPECT_TRUE(bed.checked());
    EXPECT_TRUE(bed.stored());
}

// The person takes the login item away in the system's settings: the stored choice follows the
// record once the program looks again.
TEST(login_item, the_stored_choice_follows_the_systems_record)
{
    Bed bed;
    bed.choose();
    ASSERT_TRUE(bed.stored());
    std::filesystem::remove(bed.loginItems().recordFile());
    bed.controller->showWindow();
    EXPECT_FALSE(bed.stored());
    EXPECT_FALSE(bed.checked());
}

}  // namespace
}  // namespace lilanbao

namespace lilanbao {
namespace {

// A record the system cannot read is not an empty one: the program says so, keeps the stored
// choice, offers no change, and a change asked for from a menu built before is refused with the
// file left as it was. Once the record reads again, all is as before.
TEST(login_item, an_unreadable_record_is_reported_and_nothing_is_rewritten)
{
    Bed bed;
    bed.choose();
    ASSERT_TRUE(bed.stored());
    const auto staleMenu = bed.controller->features().settingsWindow.makeProfileActionsMenu();
    const std::string good = testing::readFile(bed.loginItems().recordFile());
    testing::writeFile(bed.loginItems().recordFile(), "{ damaged");

    bed.controller->showWindow();
    bed.controller->refresh();  // a later state update drops the last event's text, not this
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(bed.controller->features().openAtLogin.status(), LoginItemStatus::unreadable);
    EXPECT_TRUE(bed.stored()) << "not mirrored to off";
    EXPECT_EQ(bed.message(), "未能读取登录项");
    {
        const auto menu = bed.controller->features().settingsWindow.makeProfileActionsMenu();
        QAction* entry = bed.option(*menu);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->isEnabled()) << "nothing can be changed while the record cannot be read";
    }
    bed.option(*staleMenu)->trigger();
    EXPECT_EQ(bed.message(), "未能读取登录项");
    EXPECT_EQ(testing::readFile(bed.loginItems().recordFile()), "{ damaged");
    EXPECT_TRUE(bed.stored());

    testing::writeFile(bed.loginItems().recordFile(), good);
    bed.controller->showWindow();
    bed.controller->refresh();
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(bed.controller->features().openAtLogin.status(), LoginItemStatus::enabled);
    EXPECT_NE(bed.message(), "未能读取登录项");
    EXPECT_TRUE(bed.checked());
}

}  // namespace
}  // namespace lilanbao
