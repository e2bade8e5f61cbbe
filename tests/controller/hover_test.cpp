// The drawer on hover: resting the pointer on the status item opens the drawer, leaving the
// drawer and the item closes a drawer opened that way. Pointer movements come as the virtual
// Mac's strip and the program's windows report them; the timers run on virtual time.
#include "controller/app_controller.h"

#include "settings/settings_document.h"
#include "support/controller_bed.h"
#include "support/settings_builder.h"
#include "support/temporary_folder.h"
#include "support/test_mac.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

struct Bed : testing::ControllerBed {
    explicit Bed(bool on = true)
        : ControllerBed(scenarioWith({application("a", "com.a", {statusItem("a")}), application("b", "com.b", {statusItem("b")})}),
                        testing::SettingsBuilder().profile("P", "n", {{"com.a", "收纳"}, {"com.b", "显示"}}).json().c_str())
    {
        launch();
        if (on)
            controller->features().drawerOnHover.toggle();
        dispatch().runUntilIdle();
    }

    Rect item() const { return *platform.statusBar.item()->screenFrame(); }
    Point onItem() const { return {item().x + 4, item().y + 4}; }
    Point onDrawer() const
    {
        const Rect frame = controller->features().drawer.panel()->frame();
        return {frame.x + 20, frame.y + 20};
    }
    // Below the menu bar, beside the drawer.
    Point elsewhere() const { return {5, item().y - 300}; }
    void move(Point to) { session().reportPointerMoved(to); }
    bool drawerShown() const { return controller->features().drawer.panel()->isVisible(); }
    void wait(double seconds) { dispatch().advance(seconds); }
};

QAction* entryOf(QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// Off until the person turns it on from the "⋯" menu; it is saved at once and the menu shows
// it on; off again, the pointer is no longer watched at all.
TEST(hover, the_option_is_off_until_turned_on_and_stops_watching_when_off)
{
    Bed bed(false);
    const std::size_t unwatched = bed.session().registrationCount();
    bed.move(bed.onItem());
    bed.wait(1);
    EXPECT_FALSE(bed.drawerShown());

    bed.controller->showWindow();
    auto menu = bed.controller->features().settingsWindow.makeProfileActionsMenu();
    QAction* entry = entryOf(*menu, QStringLiteral("悬停时打开收纳栏"));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isCheckable());
    EXPECT_FALSE(entry->isChecked());
    entry->trigger();
    EXPECT_TRUE(bed.controller->store().value().additions->openDrawerOnHover);
    EXPECT_TRUE(
        entryOf(*bed.controller->features().settingsWindow.makeProfileActionsMenu(), QStringLiteral("悬停时打开收纳栏"))->isChecked());
    EXPECT_GT(bed.session().registrationCount(), unwatched);

    bed.move(bed.elsewhere());
    bed.move(bed.onItem());
    bed.wait(HoverOpening::openDelay + 0.01);
    EXPECT_TRUE(bed.drawerShown());

    bed.controller->features().drawerOnHover.toggle();
    EXPECT_EQ(bed.session().registrationCount(), unwatched) << "the pointer monitor is gone";
    bed.controller->features().drawer.panel()->hide();
    bed.move(bed.elsewhere());
    bed.move(bed.onItem());
    bed.wait(1);
    EXPECT_FALSE(bed.drawerShown());
}

// An imported configuration carries the option and takes effect at once, on and off.
TEST(hover, an_import_turns_the_option_on_and_off_at_once)
{
    Bed bed(false);
    const auto file = bed.platform.mac.home.path() / "导出" / "理栏宝配置.json";
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        Settings exported = bed.controller->store().value();
        exported.additions->openDrawerOnHover = on;
        testing::writeFile(file, settings_document::write(exported));
        bed.controller->features().configurationFiles.importFrom(file);
        ASSERT_EQ(bed.controller->features().drawerOnHover.on(), on) << bed.controller->message().toStdString();
        bed.controller->features().drawer.panel()->hide();
        bed.move(bed.elsewhere());
        bed.move(bed.onItem());
        bed.wait(HoverOpening::openDelay + 0.01);
        EXPECT_EQ(bed.drawerShown(), on);
    }
}

// The drawer opens 0.3 s after the pointer came onto the item, not before, and not at all when
// the pointer only passed over it.
TEST(hover, resting_on_the_item_opens_the_drawer_and_passing_over_it_does_not)
{
    Bed bed;
    const std::size_t idle = bed.dispatch().pendingMain();
    bed.move(bed.onItem());
    bed.wait(HoverOpening::openDelay - 0.05);
    EXPECT_FALSE(bed.drawerShown());
    bed.move({bed.onItem().x + 2, bed.onItem().y});  // moving on the item keeps the count
    bed.wait(0.06);
    EXPECT_TRUE(bed.drawerShown());
    EXPECT_TRUE(bed.controller->features().drawerOnHover.openedByHover());
    bed.controller->features().drawer.panel()->hide();

    bed.move(bed.elsewhere());
    bed.move(bed.onItem());
    bed.wait(0.2);
    bed.move(bed.elsewhere());
    bed.wait(1);
    EXPECT_FALSE(bed.drawerShown());
    EXPECT_LE(bed.dispatch().pendingMain(), idle) << "with the pointer elsewhere nothing stays scheduled";
}

// Out of the drawer and the item for 0.6 s closes it; coming back to either before then keeps
// it, and the 0.6 s start again at the next leaving.
TEST(hover, leaving_closes_after_the_delay_and_coming_back_in_time_keeps_it)
{
    struct Case {
        const char* name;
        bool backToDrawer;  // else back to the item
    };
    for (const Case& c : {Case{"back to the drawer", true}, Case{"back to the item", false}}) {
        SCOPED_TRACE(c.name);
        Bed bed;
        bed.move(bed.onItem());
        bed.wait(HoverOpening::openDelay + 0.01);
        ASSERT_TRUE(bed.drawerShown());

        bed.move(bed.onDrawer());
        bed.wait(2);
        EXPECT_TRUE(bed.drawerShown()) << "the pointer is in the drawer";

        bed.move(bed.elsewhere());
        bed.wait(HoverOpening::closeDelay - 0.1);
        EXPECT_TRUE(bed.drawerShown());
        bed.move(c.backToDrawer ? bed.onDrawer() : bed.onItem());
        bed.wait(2);
        EXPECT_TRUE(bed.drawerShown()) << "back before 0.6 s";

        bed.move(bed.elsewhere());
        bed.wait(HoverOpening::closeDelay - 0.1);
        bed.move({bed.elsewhere().x + 30, bed.elsewhere().y});  // moving on outside does not restart it
        bed.wait(0.11);
        EXPECT_FALSE(bed.drawerShown());
        EXPECT_FALSE(bed.controller->features().drawerOnHover.openedByHover());
    }
}

// A click on the item while the drawer is hover-opened keeps it open as a clicked-open drawer:
// the pointer leaving no longer closes it, and the next click does. A drawer opened by a click
// never closes on the pointer.
TEST(hover, a_click_while_hover_opened_keeps_the_drawer_and_clicked_drawers_stay)
{
    Bed bed;
    bed.move(bed.onItem());
    bed.wait(HoverOpening::openDelay + 0.01);
    ASSERT_TRUE(bed.drawerShown());
    bed.platform.statusBar.item()->click(MouseButton::left);
    EXPECT_TRUE(bed.drawerShown());
    EXPECT_FALSE(bed.controller->features().drawerOnHover.openedByHover());
    bed.move(bed.elsewhere());
    bed.wait(2);
    EXPECT_TRUE(bed.drawerShown()) << "kept open by the click";
    bed.platform.statusBar.item()->click(MouseButton::left);
    EXPECT_FALSE(bed.drawerShown()) << "the next click closes it, as always";

    bed.platform.statusBar.item()->click(MouseButton::left);
    ASSERT_TRUE(bed.drawerShown());
    bed.move(bed.onItem());
    bed.move(bed.elsewhere());
    bed.wait(2);
    EXPECT_TRUE(bed.drawerShown()) << "a clicked-open drawer stays as today";
}

// Closed some other way (Escape) under a resting pointer, the drawer does not spring open again
// while the pointer stays on the item; leaving and coming back opens it.
TEST(hover, a_drawer_closed_under_the_pointer_opens_again_only_after_leaving)
{
    Bed bed;
    bed.move(bed.onItem());
    bed.wait(HoverOpening::openDelay + 0.01);
    ASSERT_TRUE(bed.drawerShown());
    QTest::keyClick(bed.controller->features().drawer.panel(), Qt::Key_Escape);
    ASSERT_FALSE(bed.drawerShown());
    bed.move({bed.onItem().x + 1, bed.onItem().y});
    bed.wait(1);
    EXPECT_FALSE(bed.drawerShown());

    bed.move(bed.elsewhere());
    bed.wait(1);
    bed.move(bed.onItem());
    bed.wait(HoverOpening::openDelay + 0.01);
    EXPECT_TRUE(bed.drawerShown());
}

// Opened under a resting pointer, the drawer leaves the keyboard where it was, so typing goes on
// where it went; a click on the item then hands the keyboard to it, as a clicked-open drawer has.
TEST(hover, a_hover_opened_drawer_leaves_the_keyboard_where_it_was)
{
    Bed bed;
    bed.controller->showWindow();
    QLineEdit* search = bed.controller->window()->search;
    ASSERT_TRUE(QTest::qWaitForWindowActive(bed.controller->window()));
    search->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), search);
    bed.move(bed.onItem());
    bed.wait(HoverOpening::openDelay + 0.01);
    ASSERT_TRUE(bed.drawerShown());
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), search);

    bed.platform.statusBar.item()->click(MouseButton::left);
    ASSERT_TRUE(bed.drawerShown());
    QApplication::processEvents();
    EXPECT_TRUE(bed.controller->features().drawer.panel()->isAncestorOf(QApplication::focusWidget()))
        << "the click gave the drawer the keyboard";
}

}  // namespace
}  // namespace lilanbao
