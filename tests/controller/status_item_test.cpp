/*
 * Drives the status item and the drawer panel of a real controller on a simulated platform, and
 * checks where the panel goes, how large it gets, what opens or closes it, and when it scans or
 * redraws. Each test builds a Bed, which stores settings that collect com.a, launches the
 * controller and lets two seconds of virtual time pass. Geometry tests ask for the placed status
 * bar, whose item and screens are plain fields they can rewrite before the panel is laid out. The
 * others keep the platform's own status bar, which can be clicked and records the menus shown.
 * Timing tests move the same virtual clock, so scan counts follow from exact seconds.
 */
#include "controller/app_controller.h"

#include "drawer/collection_drawer.h"
#include "drawer/drawer_panel.h"
#include "support/items.h"
#include "support/settings_builder.h"
#include "support/test_platform.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scanned;
using testing::scenarioWith;
using testing::statusItem;

// A status item whose place on screen a test chooses (screen space, bottom-left origin).
class PlacedStatusItem final : public StatusItem {
public:
    // The item's bottom edge, 958, is also the top of the visible area, and its 24 points reach
    // the screen's top at 982. A panel 10 points below it therefore has its top edge at 948.
    Rect frame{1000, 958, 24, 24};
    std::optional<Rect> screen = Rect{0, 0, 1512, 982};
    std::optional<Rect> visible = Rect{0, 0, 1512, 958};
    std::vector<std::vector<MenuEntry>> menus;

    bool setSymbol(const std::string&, const std::string&) override { return true; }
    void setToolTip(const std::string&) override {}
    void setClickHandler(std::function<void(MouseButton, ModifierFlags)>) override {}
    void popUpMenu(const std::vector<MenuEntry>& entries) override { menus.push_back(entries); }
    std::optional<Rect> screenFrame() const override { return frame; }
    std::optional<Rect> screenVisibleFrame() const override { return visible; }
    std::optional<Rect> screenBounds() const override { return screen; }
};

// Hands out a PlacedStatusItem and answers for the main screen. The optionals can be reset
// separately, which lets a test take away the visible frame and keep the bounds.
class PlacedStatusBar final : public StatusBar {
public:
    // Borrowed: whoever called createStatusItem() owns the item. Null until the controller has
    // asked for one.
    PlacedStatusItem* item = nullptr;
    std::optional<Rect> mainScreen = Rect{0, 0, 1512, 982};
    std::optional<Rect> mainVisible = Rect{0, 0, 1512, 958};
    std::optional<Rect> mainScreenBounds() const override { return mainScreen; }
    std::optional<Rect> mainScreenVisibleFrame() const override { return mainVisible; }
    std::unique_ptr<StatusItem> createStatusItem() override
    {
        auto made = std::make_unique<PlacedStatusItem>();
        item = made.get();
        return made;
    }
};

// com.b runs too but is given no position here, so the drawer starts with exactly one item.
const std::string collectingA = testing::SettingsBuilder().profile("P", "n", {{"com.a", "收纳"}}).json();

struct Bed {
    // The ports are listed by hand because one of them can be exchanged. The cast gives both arms
    // of the conditional the type StatusBar&, so it binds to the chosen bar itself.
    explicit Bed(bool placed = false)
        : platform(scenarioWith({application("a", "com.a", {statusItem("a")}), application("b", "com.b", {statusItem("b")})}))
        , ports{platform.platform.accessibility, platform.platform.workspace,
                platform.platform.bundles,       platform.platform.fileSystem,
                platform.platform.systemInfo,    platform.platform.preferences,
                platform.platform.bookmarks,     platform.platform.displays,
                platform.platform.inputEvents,   placed ? static_cast<StatusBar&>(placedBar) : platform.platform.statusBar,
                platform.platform.hotKeys,       platform.platform.dispatch,
                platform.platform.dialogs,       platform.platform.eventMonitors,
                platform.platform.loginItems}
    {
        // Access and settings have to be in place before the controller is made and launched. The
        // first scan runs one second after launch, so advancing by two gets past it.
        platform.grantAccess();
        platform.writeSettings(collectingA.c_str());
        controller = std::make_unique<AppController>(ports);
        controller->applicationDidFinishLaunching(false);
        dispatch().advance(2);
    }

    VirtualTimeDispatch& dispatch() { return platform.mac.dispatch; }
    bool panelShown() const { return controller->features().drawer.panel()->isVisible(); }

    // The order matters: members are initialized as declared, so platform and placedBar exist
    // before ports refers to them, and the controller, declared last, is destroyed before
    // everything it uses.
    testing::TestPlatform platform;
    PlacedStatusBar placedBar;
    Platform ports;
    std::unique_ptr<AppController> controller;
};

TEST(status_item, the_panel_keeps_twelve_points_from_the_screen_edges)
{
    Bed bed(/*placed=*/true);
    // The panel is centred under the item and then kept 12 points inside the screen. An item at
    // 700 has its centre at 712, giving 712 - 210 = 502. At 1490 the centred position would be
    // 1292, which is cut to 1080; at 2 it would be -196, which is raised to 12.
    struct Case {
        double itemX;
        double panelX;
    };
    // 420-point panel on a 1512-point screen.
    for (const Case& c : std::vector<Case>{{1490, 1512 - 420 - 12}, {2, 12}, {700, 700 + 12 - 210}}) {
        bed.placedBar.item->frame.x = c.itemX;
        bed.controller->features().drawer.togglePanel();
        ASSERT_TRUE(bed.panelShown());
        const Rect frame = bed.controller->features().drawer.panel()->frame();
        EXPECT_EQ(frame.x, c.panelX) << c.itemX;
        EXPECT_EQ(frame.width, 420);
        EXPECT_EQ(frame.maxY(), 958 - 10) << "top edge 10 points below the item";
        // Closed again so that the next pass opens it afresh at the new item position.
        bed.controller->features().drawer.togglePanel();
        EXPECT_FALSE(bed.panelShown());
    }
}

TEST(status_item, a_narrow_screen_gives_a_narrow_drawer)
{
    Bed bed(/*placed=*/true);
    // The item's visible frame sets the width: 400 less 12 points on either side is 376.
    // updatePanel() works this out without the panel being shown.
    bed.placedBar.item->visible = {0, 0, 400, 958};
    bed.controller->features().drawer.updatePanel();
    EXPECT_EQ(bed.controller->features().drawer.drawer()->model().targetWidth(), 376);
    EXPECT_EQ(bed.controller->features().drawer.drawer()->model().columns(), 5);
}

// When the item cannot tell its screen, the main screen stands in; without any screen the
// drawer is as wide as it can be (420) and the panel is placed against the item alone.
TEST(status_item, without_the_items_screen_the_main_screen_is_used)
{
    Bed bed(/*placed=*/true);
    // Both of the item's answers are taken away, so width and placement have to come from the
    // status bar's main screen.
    bed.placedBar.item->screen.reset();
    bed.placedBar.item->visible.reset();
    bed.placedBar.mainVisible = Rect{0, 0, 400, 958};
    bed.controller->features().drawer.updatePanel();
    EXPECT_EQ(bed.controller->features().drawer.drawer()->model().targetWidth(), 376) << "the main screen's width less 24";

    // Only the main visible frame goes; the bounds stay. The drawer's width follows the visible
    // frame and falls back to its maximum, while the placement below still finds the bounds to
    // keep the panel inside.
    bed.placedBar.mainVisible.reset();
    bed.placedBar.mainScreen = Rect{0, 0, 1512, 982};
    bed.controller->features().drawer.updatePanel();
    EXPECT_EQ(bed.controller->features().drawer.drawer()->model().targetWidth(), 420) << "776 without any screen, clamped to 420";

    bed.placedBar.item->frame.x = 1490;
    bed.controller->features().drawer.togglePanel();
    ASSERT_TRUE(bed.panelShown());
    EXPECT_EQ(bed.controller->features().drawer.panel()->frame().x, 1512 - 420 - 12) << "kept 12 points inside the main screen";
}

TEST(status_item, an_open_panel_grows_downwards_with_its_top_edge_fixed)
{
    Bed bed(/*placed=*/true);
    bed.controller->features().drawer.togglePanel();
    // Taken before the first update, so each new height is compared with the edge the panel opened
    // with. The origin is at the bottom left, so keeping maxY() fixed means that y drops as the
    // height grows: 948 - 210 = 738, then 948 - 284 = 664.
    const double top = bed.controller->features().drawer.panel()->frame().maxY();
    std::vector<double> heights;
    for (const int count : {8, 13, 19, 25}) {
        std::vector<BarItemPtr> items;
        for (int i = 0; i < count; ++i)
            items.push_back(scanned("com.x" + std::to_string(i)));
        // Items go straight into the drawer, past settings and scans, so the number of items is
        // the only thing that changes.
        bed.controller->features().drawer.drawer()->update(items, {}, {}, 0, 420);
        heights.push_back(bed.controller->features().drawer.panel()->frame().height);
        EXPECT_EQ(bed.controller->features().drawer.panel()->frame().maxY(), top) << count;
    }
    // The height stops growing at 284: 19 and 25 items give the same panel.
    EXPECT_EQ(heights, (std::vector<double>{210, 274, 284, 284}));
}

TEST(status_item, opening_the_panel_rescans_only_after_fifteen_seconds)
{
    Bed bed;
    const auto scans = bed.controller->features().menuBarScans.generation();
    const double lastScan = bed.controller->features().menuBarScans.lastStart();
    // advance() takes a duration, so the target, ten seconds after the last scan, is turned into
    // one by subtracting the current uptime.
    bed.dispatch().advance(lastScan + 10 - bed.dispatch().uptime());
    bed.controller->features().drawer.togglePanel();
    EXPECT_TRUE(bed.panelShown());
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans);
    bed.controller->features().drawer.togglePanel();
    // 10 + 6 = 16 seconds since the last scan, past the limit of fifteen. The panel was closed
    // first because it is opening that checks the age.
    bed.dispatch().advance(6);
    bed.controller->features().drawer.togglePanel();
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans + 1);
}

TEST(status_item, the_refresh_timer_scans_every_fifteen_seconds_while_the_panel_is_open)
{
    Bed bed;
    bed.controller->features().drawer.togglePanel();
    const auto scans = bed.controller->features().menuBarScans.generation();
    // Ticks come every 15 s from launch; the first scan ran one second after launch.
    bed.dispatch().advance(44);
    // The bed starts at 2 s, so this is 46 s after launch and ticks came at 15, 30 and 45. At 15
    // the scan from second 1 was only 14 s old, so that tick did nothing; the ones at 30 and 45
    // scanned.
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans + 2);
    bed.controller->features().drawer.togglePanel();
    // This reaches 106 s. The last tick is at 105, when the scan from 45 is 60 s old, still short
    // of the 90 that apply to a hidden panel.
    bed.dispatch().advance(60);
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans + 2) << "hidden again: 90 seconds";
}

TEST(status_item, right_click_shows_the_menu_and_never_the_panel)
{
    Bed bed;
    auto* item = bed.platform.statusBar.item();
    // The second set is the Option key, which makes a left click reveal the icons; with the right
    // button it must change nothing.
    for (const ModifierFlags modifiers : {ModifierFlags{}, ModifierFlags{true, false, false, false}}) {
        item->click(MouseButton::right, modifiers);
        EXPECT_FALSE(bed.panelShown());
        EXPECT_FALSE(bed.controller->features().temporaryReveals.revealed());
    }
    ASSERT_EQ(item->menusShown().size(), 2u);
    std::vector<std::string> titles;
    for (const MenuEntry& entry : item->menusShown()[0])
        titles.push_back(entry.isSeparator() ? "—" : entry.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"打开收纳图标", "设置理栏宝", "—", "检查更新…", "关于理栏宝…", "—", "退出理栏宝"}));

    // Its first entry opens the panel; a left click toggles it.
    item->menusShown()[0][0].action();
    EXPECT_TRUE(bed.panelShown());
    item->click(MouseButton::left);
    EXPECT_FALSE(bed.panelShown());
    // Option-click reveals the collected icons instead of opening the drawer.
    item->click(MouseButton::left, ModifierFlags{true, false, false, false});
    EXPECT_FALSE(bed.panelShown());
    EXPECT_TRUE(bed.controller->features().temporaryReveals.revealed());
}

TEST(status_item, clicks_elsewhere_close_the_panel_except_the_programs_own)
{
    Bed bed;
    bed.controller->features().drawer.togglePanel();
    ASSERT_TRUE(bed.panelShown());

    // The program's own synthetic click is swallowed once.
    bed.controller->features().openingItems.ignoreClicksUntil(bed.dispatch().uptime() + 1);
    bed.platform.mac.mac.inputEvents().postLeftClick({5, 500});
    bed.dispatch().runUntilIdle();
    EXPECT_TRUE(bed.panelShown());
    bed.platform.mac.mac.inputEvents().postLeftClick({5, 500});
    bed.dispatch().runUntilIdle();
    EXPECT_FALSE(bed.panelShown());

    // Inside the program: a click in the panel keeps it, one beside it closes it.
    bed.controller->features().drawer.togglePanel();
    const Rect frame = bed.controller->features().drawer.panel()->frame();
    // Five points inside the panel's corner, then fifty to the left of it. These clicks act at
    // once, without draining the queue as the posted ones above need.
    bed.platform.mac.session().reportLocalMouseDown({frame.x + 5, frame.y + 5});
    EXPECT_TRUE(bed.panelShown());
    bed.platform.mac.session().reportLocalMouseDown({frame.x - 50, frame.y + 5});
    EXPECT_FALSE(bed.panelShown());
}

TEST(status_item, escape_closes_the_panel)
{
    Bed bed;
    bed.controller->features().drawer.togglePanel();
    ASSERT_TRUE(bed.panelShown());
    QTest::keyClick(bed.controller->features().drawer.panel(), Qt::Key_Escape);
    EXPECT_FALSE(bed.panelShown());
}

TEST(status_item, the_hot_key_closes_the_panel_for_the_search)
{
    Bed bed;
    bed.controller->features().drawer.togglePanel();
    const auto scans = bed.controller->features().menuBarScans.generation();
    // press() tells whether a hot key is registered for the combination. The last line tries Space
    // with one modifier fewer, which is not.
    EXPECT_TRUE(bed.platform.hotKeys.press({"Space", true, true, false, false}));
    EXPECT_TRUE(bed.panelShown()) << "the handler only schedules the search";
    bed.dispatch().runUntilIdle();
    EXPECT_FALSE(bed.panelShown());
    // The one new scan comes from opening the search; closing the panel adds none.
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans + 1);
    EXPECT_FALSE(bed.platform.hotKeys.press({"Space", true, false, false, false}));
}

TEST(status_item, the_panel_lists_the_collected_items)
{
    Bed bed;
    const auto& displayed = bed.controller->features().drawer.drawer()->model().displayed();
    ASSERT_EQ(displayed.size(), 1u);
    EXPECT_EQ(displayed[0]->bundleID, "com.a");
}

// Nobody sees a hidden panel: the scans and switch writes of a change leave it as it was, and it
// is drawn, once, when it opens or something asks for it. An open one follows each change.
TEST(status_item, a_hidden_panel_is_drawn_when_it_opens_not_for_every_change)
{
    Bed bed;
    Drawer& drawer = bed.controller->features().drawer;
    // Calling drawer() counts as asking for the view and brings it up to date. The pointer is
    // therefore fetched once, before the baseline is read, and counting goes through it so that
    // looking causes no redraw.
    CollectionDrawer* view = drawer.drawer();
    const int drawn = view->redraws();
    // Changes one position in the first profile, then waits two seconds so that the scans and
    // switch writes that follow are over before redraws are counted.
    const auto collect = [&](const std::string& bundle, const char* position) {
        ASSERT_TRUE(bed.controller->store().update([&](Settings& settings) { settings.profiles[0].sections[bundle] = position; }));
        bed.controller->refresh();
        bed.dispatch().advance(2);
    };
    collect("com.b", "收纳");
    EXPECT_EQ(view->redraws(), drawn) << "not drawn while hidden";

    drawer.togglePanel();
    ASSERT_TRUE(bed.panelShown());
    EXPECT_EQ(view->redraws(), drawn + 1) << "drawn once as it opens";
    EXPECT_EQ(view->model().displayed().size(), 2u);

    collect("com.a", "显示");
    // The settings change, the refresh and the scans that follow add up to one redraw, not one
    // each.
    EXPECT_EQ(view->redraws(), drawn + 2) << "an open panel follows at once";
    EXPECT_EQ(view->model().displayed().size(), 1u);

    drawer.togglePanel();
    collect("com.a", "收纳");
    EXPECT_EQ(view->redraws(), drawn + 2);
    // Goes through drawer() on purpose, unlike the checks on view: this call causes the third
    // redraw although the panel stays hidden.
    EXPECT_EQ(drawer.drawer()->model().displayed().size(), 2u) << "asked for, it is brought up to date";
    EXPECT_EQ(view->redraws(), drawn + 3);
}

}  // namespace
}  // namespace lilanbao
