// Opening collected items from the drawer and revealing collected icons for a while.
#include "controller/app_controller.h"

#include "support/controller_bed.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include "drawer/collection_drawer.h"
#include "drawer/tray_icon_button.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

// Builds one menu bar with an application for each way of opening that the tests need: plain ones,
// one whose menu picks fail, one that is opened natively only, one with two equally titled items,
// and one that refuses every action.
virtualmac::Scenario shelf()
{
    auto stubborn = application("p", "com.p", {statusItem("p")});
    // The menu of this application can be read and rebuilt, but performing a picked entry fails,
    // which forces the fallback to its own menu.
    stubborn.picksFail = true;
    auto nativeOnly = application("g", "com.google.GeminiMacOS", {statusItem("g")});
    // Both items have the same title, so only their keys tell them apart; the lookup by key and
    // then by title depends on this.
    auto twins = application("t", "com.t", {statusItem("t"), statusItem("t")});
    // A menu that cannot be read while closed, on an application that refuses every action.
    auto clickOnly = application("r", "com.r", {statusItem("r")});
    clickOnly.refusesPress = clickOnly.refusesShowMenu = true;
    clickOnly.items[0].menuReadableWhenClosed = false;
    return scenarioWith({application("a", "com.a", {statusItem("a")}), application("b", "com.b", {statusItem("b")}), stubborn,
                         application("s", "com.s", {statusItem("s")}), nativeOnly, twins, clickOnly,
                         application("h", "com.h", {statusItem("h")})});
}

// Sections decide the starting state after launch: the 收纳 applications are switched off as
// collected, the 显示 ones stay in the menu bar, and com.h is hidden, which a reveal of collected
// icons must not undo.
const std::string shelfSettings = testing::SettingsBuilder()
                                      .profile("P", "n",
                                               {{"com.a", "收纳"},
                                                {"com.b", "收纳"},
                                                {"com.p", "显示"},
                                                {"com.s", "显示"},
                                                {"com.google.GeminiMacOS", "收纳"},
                                                {"com.t", "收纳"},
                                                {"com.r", "显示"},
                                                {"com.h", "隐藏"}})
                                      .json();

// Passing this anchor asks for a rebuilt menu at a point; passing nullopt instead leads to the
// icon's own menu.
const PopupAnchor anchor{{300, 700}};

struct Bed : testing::ControllerBed {
    Bed()
        : ControllerBed(shelf(), shelfSettings.c_str())
    {
        // Stands in for the person at a rebuilt menu: it records where the menu would appear and
        // answers with the tag of the entry titled like choice, or with nothing, as if dismissed.
        // It captures this, so a Bed must stay where it was built.
        controller->features().openingItems.setLocalMenuPresenter([this](const LocalMenu& menu, Point point) -> std::optional<int> {
            shownAt.push_back(point);
            for (const LocalMenuItem& item : menu.items)
                if (item.title == choice)
                    return item.actionTag;
            return std::nullopt;
        });
        launch();
    }

    // Filters the whole log since the session began, in its order. Counts therefore add up over a
    // test, and a later step that must do nothing is checked by an unchanged count.
    std::vector<std::string> events(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& event : session().eventLog())
            if (event.starts_with(prefix))
                found.push_back(event);
        return found;
    }
    std::string message() const { return controller->message().toStdString(); }
    // The application's items in the menu bar, left to right.
    std::vector<virtualmac::Session::VisibleItem> itemsOf(const std::string& appId)
    {
        std::vector<virtualmac::Session::VisibleItem> found;
        for (const auto& item : session().menuBar())
            if (item.appId == appId)
                found.push_back(item);
        return found;
    }
    Point inside(const std::string& appId)
    {
        // at(0) throws when the application has no item in the menu bar, so call this only while
        // its icon is there. One point in from the corner keeps the result inside the frame.
        const Rect frame = itemsOf(appId).at(0).frame;
        return {frame.x + 1, frame.y + 1};
    }

    // Read when a menu is presented, not when the bed is built, so a test may change it at any
    // time before the menu opens.
    std::string choice = "退出";
    std::vector<Point> shownAt;
};

// A switched-off icon has left the accessibility tree too, so only an icon still in the menu bar
// can be rebuilt, here a shown one.
TEST(opening, an_icon_in_the_menu_bar_opens_a_rebuilt_menu_at_the_anchor)
{
    Bed bed;
    ASSERT_FALSE(bed.session().switchedOff("s"));
    bed.controller->features().openingItems.activate(bed.shared("com.s"), anchor);
    EXPECT_TRUE(bed.shownAt.empty()) << "the menu opens 0.05 s after the click";
    bed.dispatch().advance(0.05);
    ASSERT_EQ(bed.shownAt.size(), 1u);
    EXPECT_EQ(bed.shownAt[0], anchor.menuPoint);
    EXPECT_EQ(bed.events("menu entry chosen"), std::vector<std::string>{"menu entry chosen: s 退出"});
    EXPECT_EQ(bed.message(), "已在收纳区打开“s”菜单");
    EXPECT_TRUE(bed.controller->features().openingItems.accessibleMenuProxy().actions().empty());
    EXPECT_FALSE(bed.controller->features().temporaryReveals.state().temporary());
    // The remaining queued work is run before the log is checked, so a late press of the icon's
    // own menu would still be noticed.
    bed.dispatch().runUntilIdle();
    EXPECT_TRUE(bed.events("menu opened").empty()) << "its own menu never opened";
}

// The drawer's items come from the last scan, when collected icons were switched off; once they
// are revealed their icons are new elements, and a click opens them all the same.
TEST(opening, a_revealed_icon_opens_from_the_drawer_before_the_next_scan)
{
    for (const bool withAnchor : {true, false}) {
        SCOPED_TRACE(withAnchor ? "rebuilt menu" : "its own menu");
        Bed bed;
        // This pointer is kept from before the reveal on purpose: it describes the element the
        // icon had at the last scan, not the one it has once it is back.
        const BarItemPtr fromLastScan = bed.shared("com.a");
        ASSERT_TRUE(bed.session().switchedOff("a"));
        const auto scans = bed.controller->features().menuBarScans.generation();
        bed.controller->features().temporaryReveals.revealCollected();
        bed.dispatch().advance(0.2);
        ASSERT_FALSE(bed.session().switchedOff("a"));
        // An unchanged generation proves that no scan has refreshed the items, without which the
        // test would pass for the wrong reason.
        ASSERT_EQ(bed.controller->features().menuBarScans.generation(), scans) << "no rescan yet";

        bed.controller->features().openingItems.activate(fromLastScan, withAnchor ? std::optional(anchor) : std::nullopt);
        bed.dispatch().advance(0.5);
        if (withAnchor) {
            EXPECT_EQ(bed.shownAt.size(), 1u);
            EXPECT_EQ(bed.events("menu entry chosen"), std::vector<std::string>{"menu entry chosen: a 退出"});
            EXPECT_EQ(bed.message(), "已在收纳区打开“a”菜单");
        } else {
            EXPECT_EQ(bed.events("menu opened"), std::vector<std::string>{"menu opened: a a"});
            EXPECT_EQ(bed.message(), "已发送打开请求：a");
        }
    }
}

// The entry titled 打开 is picked from the rebuilt menu, the pick fails, and the icon's own menu is
// opened instead. The icon is already in the menu bar, so no reveal is started for it.
TEST(opening, a_rebuilt_entry_that_cannot_be_performed_opens_the_own_menu)
{
    Bed bed;
    bed.choice = "打开";
    bed.controller->features().openingItems.activate(bed.shared("com.p"), anchor);
    bed.dispatch().advance(0.05);
    ASSERT_EQ(bed.shownAt.size(), 1u);
    EXPECT_FALSE(bed.controller->features().temporaryReveals.state().temporary()) << "its switch is on: pressed directly";
    EXPECT_EQ(bed.events("menu opened"), std::vector<std::string>{"menu opened: p p"});
    EXPECT_EQ(bed.message(), "已发送打开请求：p");
}

// Each case has its own reason to skip the rebuilt menu, and all take the same path: a temporary
// reveal, a wait until the switch is confirmed, a press, and switching off again once the menu has
// closed.
TEST(opening, without_a_rebuilt_menu_the_icon_is_revealed_and_pressed)
{
    struct Case {
        const char* name;
        std::string bundle;
        std::optional<PopupAnchor> anchor;
    };
    const std::vector<Case> cases = {
        {"clicked in the settings list (no anchor)", "com.a", std::nullopt},
        {"native-only application", "com.google.GeminiMacOS", anchor},
        {"switched off, so its menu cannot be read", "com.a", anchor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bed bed;
        const BarItemPtr item = bed.shared(c.bundle);
        // The shelf's application ids are not the bundle ids, and only these two bundles occur in
        // the cases.
        const std::string appId = c.bundle == "com.a" ? "a" : "g";
        ASSERT_TRUE(bed.session().switchedOff(appId));
        bed.controller->features().openingItems.activate(item, c.anchor);
        bed.dispatch().advance(0.05);
        EXPECT_TRUE(bed.shownAt.empty());
        EXPECT_EQ(bed.message(), "正在打开“" + item->title + "”…");
        ASSERT_TRUE(bed.controller->features().temporaryReveals.state().temporary());
        EXPECT_EQ(bed.controller->features().temporaryReveals.state().temporary()->bundleID, c.bundle);
        // This finishes the work that is already due but does not reach the delayed press, so the
        // icon is back while its menu is still closed.
        bed.dispatch().runUntilIdle();
        EXPECT_FALSE(bed.session().switchedOff(appId)) << "let back into the menu bar";

        // Pressed 0.35 s after the switches are confirmed on screen.
        bed.dispatch().advance(NativeVisibility::verificationDelay + 0.25);
        EXPECT_TRUE(bed.events("menu opened").empty());
        bed.dispatch().advance(0.1);
        EXPECT_EQ(bed.events("menu opened").size(), 1u);
        EXPECT_EQ(bed.message(), "已发送打开请求：" + item->title);
        EXPECT_TRUE(bed.controller->features().temporaryReveals.nativeMenuObservation());

        // The menu closes: 0.1 s later the icon is switched off again.
        bed.session().finishMenuAt(bed.inside(appId), {});
        bed.dispatch().advance(0.05);
        EXPECT_TRUE(bed.controller->features().temporaryReveals.state().temporary());
        // Together with the 0.05 s before it, 0.06 s passes the 0.1 s wait after closing. The
        // extra second lets the switch-off itself be carried out.
        bed.dispatch().advance(0.06 + 1);
        EXPECT_FALSE(bed.controller->features().temporaryReveals.state().temporary());
        EXPECT_FALSE(bed.controller->features().temporaryReveals.state().hasTimer());
        EXPECT_TRUE(bed.session().switchedOff(appId));
    }
}

// An application set to 收纳 that the system never registered stays in the menu bar, so every
// apply reports a problem; opening another collected icon must still work.
TEST(opening, an_application_that_cannot_be_collected_does_not_block_opening_another)
{
    auto fresh = application("f", "com.freshidea", {statusItem("f")});
    fresh.name = "FreshIdea";
    fresh.registered = false;
    testing::ControllerBed bed(scenarioWith({application("a", "com.a", {statusItem("a")}), fresh}),
                               testing::SettingsBuilder().profile("P", "n", {{"com.a", "收纳"}, {"com.freshidea", "收纳"}}).json().c_str());
    bed.launch();
    ASSERT_TRUE(bed.session().switchedOff("a"));
    // The problem must really be reported before the click, or the test would not show that
    // opening works in spite of it.
    ASSERT_EQ(bed.controller->message().toStdString(), "部分应用尚未被系统登记，暂时保留显示；稍后自动重试");

    // Clicked in the drawer, with the mouse.
    bed.controller->features().drawer.showPanel();
    CollectionDrawer* drawer = bed.controller->features().drawer.drawer();
    ASSERT_TRUE(drawer);
    TrayIconButton* button = nullptr;
    // The drawer keeps spare cells beyond the icons it shows.
    const auto& displayed = drawer->model().displayed();
    // The model's order is also the order of the cells, so one index serves both. The loop stops
    // at the shorter of the two, which keeps the spare cells out.
    for (std::size_t i = 0; i < displayed.size() && drawer->cellButton(i); ++i)
        if (displayed[i]->bundleID == "com.a")
            button = drawer->cellButton(i);
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // The press comes 0.35 s after the verification delay, so 0.5 s is enough to see it and far
    // too short for the reveal to run out.
    bed.dispatch().advance(NativeVisibility::verificationDelay + 0.5);
    ASSERT_TRUE(bed.controller->features().temporaryReveals.state().temporary()) << "the reveal goes on";
    EXPECT_FALSE(bed.session().switchedOff("a"));
    std::size_t opened = 0;
    for (const std::string& event : bed.session().eventLog())
        opened += event.starts_with("menu opened") ? 1u : 0u;
    EXPECT_EQ(opened, 1u) << "the clicked icon's own menu opens";
}

TEST(opening, an_icon_whose_switch_is_on_is_pressed_directly)
{
    Bed bed;
    // The section now says collected while the icon's switch is still on. The press must follow
    // the actual switch and not the stored section, so no reveal may start.
    ASSERT_TRUE(bed.controller->store().update([](Settings& settings) { settings.profiles[0].sections["com.s"] = "收纳"; }));
    bed.controller->visibility().invalidateValidation();  // as if its switch could not be turned off
    ASSERT_FALSE(bed.session().switchedOff("s"));
    ASSERT_FALSE(bed.controller->visibility().hiddenBundles().contains("com.s"));
    bed.controller->features().openingItems.activateNative(bed.shared("com.s"), std::nullopt);
    bed.dispatch().runUntilIdle();
    EXPECT_FALSE(bed.controller->features().temporaryReveals.state().temporary());
    EXPECT_EQ(bed.events("menu opened"), std::vector<std::string>{"menu opened: s s"});
    EXPECT_EQ(bed.message(), "已发送打开请求：s");
}

// The three refusals are tried in one bed, with trust withdrawn last: had it gone first, the
// hidden and the pending item could have been refused for lack of trust and not for their own
// state.
TEST(opening, nothing_opens_for_hidden_pending_or_untrusted)
{
    Bed bed;
    bed.controller->features().openingItems.activate(bed.shared("com.h"), anchor);
    // The scanned item is shared with the controller, so a copy is marked as pending and the
    // original stays as it was.
    auto pending = std::make_shared<BarItem>(*bed.shared("com.a"));
    pending->isPending = true;
    bed.controller->features().openingItems.activate(pending, anchor);
    bed.session().setTrusted(false);
    bed.controller->features().openingItems.activate(bed.shared("com.b"), anchor);
    bed.dispatch().advance(1);
    EXPECT_TRUE(bed.shownAt.empty());
    EXPECT_FALSE(bed.controller->features().temporaryReveals.state().temporary());
    EXPECT_TRUE(bed.events("menu opened").empty());
    EXPECT_GT(bed.session().trustPromptsShown(), 0);
}

// The first click has a press waiting when the second arrives. Only one menu event, for b, shows
// that this press was dropped, and the first icon must also be switched off again.
TEST(opening, a_second_click_replaces_the_first_reveal)
{
    Bed bed;
    bed.controller->features().openingItems.activate(bed.shared("com.a"), std::nullopt);
    bed.controller->features().openingItems.activate(bed.shared("com.b"), std::nullopt);
    bed.dispatch().advance(2);
    EXPECT_EQ(bed.events("menu opened"), std::vector<std::string>{"menu opened: b b"});
    ASSERT_TRUE(bed.controller->features().temporaryReveals.state().temporary());
    EXPECT_EQ(bed.controller->features().temporaryReveals.state().temporary()->bundleID, "com.b");
    EXPECT_TRUE(bed.session().switchedOff("a"));
}

TEST(opening, the_revealed_icon_is_found_by_key_then_by_title)
{
    for (const bool keysChanged : {false, true}) {
        Bed bed;
        const auto& scanned = bed.controller->scan().items();
        // The last part of the key separates the two equally titled items, so a search by title
        // alone could not pick a definite one.
        const auto second = std::find_if(scanned.begin(), scanned.end(), [](const BarItemPtr& item) { return item->key == "com.t|t|0"; });
        ASSERT_NE(second, scanned.end());
        ASSERT_EQ(bed.itemsOf("t").size(), 0u) << "collected, so switched off";
        auto clicked = std::make_shared<BarItem>(**second);
        // A key that matches nothing leaves only the unchanged title to search by, so the leftmost
        // item is expected to open in place of the one clicked.
        if (keysChanged)
            clicked->key = "com.t|old|0";
        bed.controller->features().openingItems.activate(clicked, std::nullopt);
        bed.dispatch().advance(2);
        // The clicked "|0" is the rightmost; the first found by title is the leftmost.
        const auto items = bed.itemsOf("t");
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].menuOpen, keysChanged);
        EXPECT_EQ(items[1].menuOpen, !keysChanged);
    }
}

TEST(opening, an_icon_that_refuses_every_action_gets_a_synthetic_click_when_it_is_plausible)
{
    Bed bed;
    // The drawer is opened first so that the test can see it stay open when the synthetic click
    // arrives.
    bed.controller->features().drawer.togglePanel();
    bed.controller->features().openingItems.activateVisible(bed.shared("com.r"));
    bed.dispatch().runUntilIdle();
    const Rect frame = bed.itemsOf("r").at(0).frame;
    // The expected point is the centre of the frame, cut to whole numbers because the log writes
    // the click that way.
    const int x = static_cast<int>(frame.x + frame.width / 2);
    const int y = static_cast<int>(frame.y + frame.height / 2);
    EXPECT_EQ(bed.events("click at"), std::vector<std::string>{"click at " + std::to_string(x) + "," + std::to_string(y)});
    EXPECT_EQ(bed.message(), "已点击菜单栏中的“r”");
    EXPECT_TRUE(bed.controller->features().drawer.panel()->isVisible()) << "the drawer ignores the program's own click";
    // Minus infinity is the deadline when no own click is awaited, so later clicks are no longer
    // taken for the program's own.
    EXPECT_EQ(bed.controller->features().openingItems.ownClickDeadline(), -std::numeric_limits<double>::infinity()) << "used up";

    // The icon's centre is in no active display's menu bar: no click, both error codes.
    bed.session().finishMenuAt(bed.inside("r"), {});
    auto scenario = bed.session().scenario();
    scenario.displays[0].active = false;
    bed.session().applyScenario(scenario);
    bed.controller->features().openingItems.activateVisible(bed.shared("com.r"));
    bed.dispatch().runUntilIdle();
    // The count is still one because the log keeps the first click; a second synthetic click would
    // have made it two.
    EXPECT_EQ(bed.events("click at").size(), 1u);
    EXPECT_EQ(bed.message(), "“r”暂时无法打开（-25204 / -25204）");
}

TEST(reveal, option_click_shows_collected_icons_for_fifteen_seconds)
{
    Bed bed;
    bed.controller->features().temporaryReveals.revealCollected();
    bed.dispatch().runUntilIdle();
    EXPECT_FALSE(bed.session().switchedOff("a"));
    EXPECT_TRUE(bed.session().switchedOff("h")) << "hidden applications stay hidden";
    bed.controller->features().collectionSwitches.updateVisibilityMessage();
    EXPECT_TRUE(bed.message().ends_with("临时显示收纳图标"));
    // 14.9 s and then 0.2 s enclose the 15 s lifetime: the reveal is still on at 14.9 and over at
    // 15.1.
    bed.dispatch().advance(14.9);
    EXPECT_TRUE(bed.controller->features().temporaryReveals.revealed());
    bed.dispatch().advance(0.2);
    EXPECT_FALSE(bed.controller->features().temporaryReveals.revealed());
    // The revealed state ends at once, but the switches are turned off by queued work, which has
    // to run before the icon is checked.
    bed.dispatch().runUntilIdle();
    EXPECT_TRUE(bed.session().switchedOff("a"));

    // Twice within fifteen seconds: hidden at the second click.
    auto* item = bed.platform.statusBar.item();
    item->click(MouseButton::left, ModifierFlags{true, false, false, false});
    bed.dispatch().advance(5);
    EXPECT_FALSE(bed.session().switchedOff("a"));
    item->click(MouseButton::left, ModifierFlags{true, false, false, false});
    bed.dispatch().runUntilIdle();
    EXPECT_FALSE(bed.controller->features().temporaryReveals.revealed());
    // No timer may remain after the early end, since one left over could cut short a later reveal.
    EXPECT_FALSE(bed.controller->features().temporaryReveals.state().hasTimer());
    EXPECT_TRUE(bed.session().switchedOff("a"));
}

TEST(reveal, a_single_reveal_waits_while_its_menu_is_open)
{
    Bed bed;
    bed.controller->features().openingItems.activate(bed.shared("com.a"), std::nullopt);
    bed.dispatch().advance(2);
    ASSERT_EQ(bed.events("menu opened").size(), 1u);
    // With the 2 s already passed, the clock reaches 15 s, the end of the lifetime, and then two
    // re-checks at 17 s and 19 s. The open menu must hold the reveal through all of them.
    bed.dispatch().advance(13 + 2 + 2);
    EXPECT_TRUE(bed.controller->features().temporaryReveals.state().temporary()) << "re-checked every 2 s while the menu is open";
    EXPECT_FALSE(bed.session().switchedOff("a"));

    bed.session().finishMenuAt(bed.inside("a"), {0});
    bed.dispatch().advance(0.2);
    EXPECT_FALSE(bed.controller->features().temporaryReveals.state().temporary());
    bed.dispatch().runUntilIdle();
    EXPECT_TRUE(bed.session().switchedOff("a"));
}

TEST(reveal, option_click_replaces_a_single_reveal)
{
    Bed bed;
    bed.controller->features().openingItems.activate(bed.shared("com.a"), std::nullopt);
    // The icon is now revealed but not yet pressed, so the Option-click reveal arrives in the
    // middle of the single one.
    bed.dispatch().runUntilIdle();
    ASSERT_TRUE(bed.controller->features().temporaryReveals.state().temporary());
    bed.controller->features().temporaryReveals.revealCollected();
    EXPECT_FALSE(bed.controller->features().temporaryReveals.state().temporary());
    EXPECT_FALSE(bed.controller->features().temporaryReveals.nativeMenuObservation());
    // Two seconds are enough for a single reveal to press its icon in the other tests, so an empty
    // log here means that the press was cancelled.
    bed.dispatch().advance(2);
    EXPECT_TRUE(bed.events("menu opened").empty()) << "the single reveal's later steps stop";
    EXPECT_TRUE(bed.controller->features().temporaryReveals.revealed());
    // A different collected icon is checked, because a itself could still be showing from the
    // single reveal.
    EXPECT_FALSE(bed.session().switchedOff("b"));
}

// Scrolls as the virtual Mac's strip reports them. With the option on, up over an empty part of
// the menu bar reveals the collected icons (the Option-click reveal, 15 s), down ends it; over an
// icon, below the menu bar, or with the option off, nothing happens.
TEST(reveal, scrolling_over_the_menu_bar_reveals_and_hides_the_collected_icons)
{
    Bed bed;
    const Point empty{100, 10};
    // Asks for both the program's own state and the real switch, since the state changes before
    // the icon is back in the menu bar.
    const auto revealed = [&] { return bed.controller->features().temporaryReveals.revealed() && !bed.session().switchedOff("a"); };
    bed.session().reportScroll(empty, 1);
    bed.dispatch().runUntilIdle();
    EXPECT_FALSE(bed.controller->features().temporaryReveals.revealed()) << "off until the person turns it on";

    // Turned on from the "⋯" menu, as a click on its entry does; saved at once.
    bed.controller->showWindow();
    auto menu = bed.controller->features().settingsWindow.makeProfileActionsMenu();
    QAction* entry = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("在菜单栏滚动时显示收纳图标"))
            entry = action;
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isCheckable());
    EXPECT_FALSE(entry->isChecked());
    // Triggering a checkable action toggles it and runs its handler, just as choosing it in the
    // menu does.
    entry->trigger();
    EXPECT_TRUE(bed.controller->store().value().additions->revealOnScroll);
    const auto reopened = bed.controller->features().settingsWindow.makeProfileActionsMenu();
    for (QAction* action : reopened->actions()) {
        if (action->text() == QStringLiteral("在菜单栏滚动时显示收纳图标")) {
            EXPECT_TRUE(action->isChecked()) << "the menu shows it on";
        }
    }

    const auto s = bed.itemsOf("s");
    ASSERT_FALSE(s.empty());
    // Each of these two scrolls differs from the working one in a single respect: the first keeps
    // the height of 10 but is over an icon, the second keeps x at 100 but is below the menu bar.
    bed.session().reportScroll({s[0].frame.x + 4, 10}, 1);
    bed.session().reportScroll({100, 200}, 1);
    bed.dispatch().runUntilIdle();
    EXPECT_FALSE(bed.controller->features().temporaryReveals.revealed()) << "over an icon or below the menu bar the scroll is not ours";

    bed.session().reportScroll(empty, 1);
    bed.dispatch().advance(2);
    EXPECT_TRUE(revealed());
    bed.session().reportScroll(empty, 3);  // scrolling on keeps it
    bed.dispatch().advance(2);
    EXPECT_TRUE(revealed());
    bed.session().reportScroll(empty, -1);
    bed.dispatch().advance(2);
    EXPECT_FALSE(bed.controller->features().temporaryReveals.revealed());
    EXPECT_TRUE(bed.session().switchedOff("a"));

    // Revealed by a scroll, it ends by itself like the Option-click reveal.
    bed.session().reportScroll(empty, 1);
    bed.dispatch().advance(2);
    ASSERT_TRUE(revealed());
    bed.dispatch().advance(15);  // the reveal's lifetime
    EXPECT_FALSE(bed.controller->features().temporaryReveals.revealed());
    EXPECT_TRUE(bed.session().switchedOff("a"));
}

// Trust is withdrawn after the launch, so the reveal itself has to notice it, and it must show the
// drawer without marking anything as revealed.
TEST(reveal, without_trust_option_click_opens_the_drawer)
{
    Bed bed;
    bed.session().setTrusted(false);
    bed.controller->features().temporaryReveals.revealCollected();
    EXPECT_FALSE(bed.controller->features().temporaryReveals.revealed());
    EXPECT_TRUE(bed.controller->features().drawer.panel()->isVisible());
}

}  // namespace
}  // namespace lilanbao
