/*
 * Builds small virtual menu bars through TestMac and checks what Scanner reads from them through
 * accessibility. A scenario lists applications in launch order, and their items fill the bar from
 * right to left, so the application listed last comes first in a scan. Expected keys join the
 * bundle identifier, or a pid text where there is none, with the item's identifier or title and a
 * counter for repeats. Most tests compare whole key lists, which checks selection and
 * left-to-right order at once. Where the session changes midway, the items scanned earlier are
 * kept and asked about again.
 */
#include "menubar/scanner.h"

#include "layout/manageable.h"
#include "support/items.h"
#include "support/test_mac.h"

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::keysOf;
using testing::scenarioWith;
using testing::statusItem;
using testing::TestMac;
using Keys = std::vector<std::string>;

// The scenario does hold an item, so the empty results come from the missing permission and not
// from an empty bar.
TEST(scanner, without_permission_nothing_is_read)
{
    auto scenario = scenarioWith({application("a", "com.a", {statusItem("x")})});
    scenario.trusted = false;
    TestMac mac(scenario);
    EXPECT_TRUE(Scanner::scan(mac.services()).empty());
    EXPECT_TRUE(Scanner::hostedBundles(mac.services()).empty());
    // The second argument decides whether the system prompt may appear. The counter stays at 0
    // after the silent query and reaches 1 after the asking one, while both answer that permission
    // is missing.
    EXPECT_FALSE(Scanner::permission(mac.mac.accessibility(), false));
    EXPECT_EQ(mac.session().trustPromptsShown(), 0);
    EXPECT_FALSE(Scanner::permission(mac.mac.accessibility(), true));
    EXPECT_EQ(mac.session().trustPromptsShown(), 1);
}

// The last key part counts equal names within an application in order of discovery, not of
// position: "same" found first is 0 and "same" found second is 1, although 1 stands further left
// and so comes first in the list.
TEST(scanner, keys_titles_and_order)
{
    auto clockApp = application("cc", "com.apple.controlcenter", {statusItem("com.apple.menuextra.clock", "12:30", 80)});
    clockApp.name = "控制中心";
    // With neither identifier nor title the key falls back to a fixed word, while the shown title
    // falls back to the application's name. The next item has a title only, and that serves as
    // both key part and shown title.
    virtualmac::ScenarioStatusItem anonymous;
    anonymous.width = 30;
    virtualmac::ScenarioStatusItem titled;
    titled.title = "Titled";
    auto dup = application("dup", "com.dup", {statusItem("same", "first"), statusItem("same", "second")});
    dup.name = "Duplicator";
    TestMac mac(scenarioWith({clockApp, dup, application("anon", "com.anon", {anonymous, titled})}));

    const auto items = Scanner::scan(mac.services());
    // The second "same" item lies further left but was discovered second.
    EXPECT_EQ(keysOf(items),
              (Keys{"com.anon|Titled|0", "com.anon|项目|0", "com.dup|same|1", "com.dup|same|0",
                    "com.apple.controlcenter|com.apple.menuextra.clock|0"}));
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0]->title, "Titled");
    EXPECT_EQ(items[1]->title, "anon") << "no identifier, label or title: the application's name";
    EXPECT_EQ(items[2]->title, "second");
    EXPECT_EQ(items[2]->owner, "Duplicator");
    EXPECT_EQ(items[4]->title, "时钟");
    // The loop starts at 1 because each step compares an item with its left neighbour. Equal
    // positions are allowed.
    for (std::size_t i = 1; i < items.size(); ++i)
        EXPECT_LE(items[i - 1]->frame.x, items[i]->frame.x);
    EXPECT_FALSE(items[0]->isPlaceholder || items[0]->isPending);
    EXPECT_TRUE(items[0]->icon);
}

// Both sides of the depth limit are covered: three groups put "deep3" at depth 4, which is still
// found, and four groups put "deep4" at depth 5, which is not.
TEST(scanner, walk_limits_and_wide_status_containers)
{
    auto grouped = application("grouped", "com.grouped", {statusItem("deep4"), statusItem("deep3")});
    grouped.items[0].groupDepth = 4;  // item at depth 5: beyond the walk
    grouped.items[1].groupDepth = 3;
    auto wide = application("wide", "com.wide", {statusItem("inner")});
    wide.items[0].groupDepth = 1;
    wide.groupRole = "AXStatusGroup";
    wide.groupWidth = 400;  // a "Status" element this wide is no item: it is searched through
    TestMac mac(scenarioWith({grouped, wide}));
    EXPECT_EQ(keysOf(Scanner::scan(mac.services())), (Keys{"com.wide|inner|0", "com.grouped|deep3|0"}));
}

TEST(scanner, filters)
{
    auto bare = application("bare", std::nullopt, {statusItem("cpu")});
    TestMac mac(scenarioWith({application("a", "com.a", {statusItem("x")}), bare}));
    // The program's own item is in the bar from here on, yet the unfiltered scan below leaves it
    // out. It is returned only when its bundle identifier is asked for by name.
    mac.session().showOwnStatusItem(true);
    // The process number is given by the session, so the expected key is built from the one
    // running application that has no bundle identifier.
    const int barePid = [&] {
        for (const auto& app : mac.mac.workspace().runningApplications())
            if (!app.bundleIdentifier)
                return app.pid;
        return 0;
    }();
    const std::string bareKey = "pid:" + std::to_string(barePid) + "|cpu|0";

    EXPECT_EQ(keysOf(Scanner::scan(mac.services())), (Keys{bareKey, "com.a|x|0"}));
    EXPECT_EQ(keysOf(Scanner::scan(mac.services(), std::string("com.a"))), (Keys{"com.a|x|0"}));
    // The pid text is good for keys only. Passing it as the bundle filter matches nothing, so a
    // key's first part can't always be used to scan that application again.
    EXPECT_EQ(keysOf(Scanner::scan(mac.services(), std::string("pid:" + std::to_string(barePid)))), Keys{});
    // An empty set lets no application through, unlike an absent one, which sets no restriction.
    EXPECT_EQ(keysOf(Scanner::scan(mac.services(), std::nullopt, std::set<std::string>{})), Keys{});
    EXPECT_EQ(keysOf(Scanner::scan(mac.services(), std::nullopt, std::set<std::string>{"com.a", "com.other"})), (Keys{"com.a|x|0"}));
    EXPECT_EQ(keysOf(Scanner::scan(mac.services(), std::nullopt, std::set<std::string>{""})), (Keys{bareKey}))
        << "an application without identifier counts as the empty text";

    const auto own = Scanner::scan(mac.services(), std::string(builtInBundleIdentifier));
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]->bundleID, "com.lilanbao.app");
}

// Visibility is asked of the live bar for items scanned earlier, so one scan serves the whole
// test: first all are in view, then the left limit moves, then an application quits.
TEST(scanner, physical_visibility)
{
    auto front = application("finder", "com.apple.finder");
    front.activationPolicy = ActivationPolicy::regular;
    auto grouped = application("grouped", "com.grouped", {statusItem("g")});
    grouped.items[0].groupDepth = 1;
    // Launched last, so leftmost.
    auto scenario = scenarioWith({front, grouped, application("shown", "com.shown", {statusItem("near")}),
                                  application("covered", "com.covered", {statusItem("far")})});
    TestMac mac(scenario);
    const auto items = Scanner::scan(mac.services());
    ASSERT_EQ(keysOf(items), (Keys{"com.covered|far|0", "com.shown|near|0", "com.grouped|g|0"}));
    auto& ax = mac.mac.accessibility();
    for (const auto& item : items)
        EXPECT_TRUE(Scanner::isPhysicallyVisible(ax, *item)) << item->key;

    // Moving the left limit covers the leftmost item: the front application's menus are there.
    scenario.menuBarLeftLimit = items[0]->frame.x + 1;
    // The limit now lies one point to the right of where the leftmost item begins, which is enough
    // to cover that item and leaves its neighbour visible.
    mac.session().applyScenario(scenario);
    EXPECT_FALSE(Scanner::isPhysicallyVisible(ax, *items[0]));
    EXPECT_TRUE(Scanner::isPhysicallyVisible(ax, *items[1]));

    // Another element of the same process counts when what is hit is an item.
    const auto extras = ax.copyAttributeValue(ax.applicationElement(*ax.pid(items[2]->element)), "AXExtrasMenuBar");
    const auto children = ax.copyAttributeValue(std::get<AccessibilityElement>(*extras.value), "AXChildren");
    // A copy of the scanned item is pointed at the group around it. A hit test at that place finds
    // the inner item instead, a different element of the same process, and this must still count
    // as visible. The check that the two elements differ keeps the case from passing trivially.
    BarItem group = *items[2];
    group.element = std::get<std::vector<AccessibilityElement>>(*children.value).at(0);
    ASSERT_FALSE(group.element == items[2]->element);
    EXPECT_TRUE(Scanner::isPhysicallyVisible(ax, group));

    // An item that is gone has no frame any more; nor has a placeholder.
    mac.session().quit("shown");
    EXPECT_FALSE(Scanner::isPhysicallyVisible(ax, *items[1]));
    EXPECT_FALSE(Scanner::isPhysicallyVisible(ax, BarItem{}));
}

TEST(scanner, hosted_bundles_come_from_the_agent_windows_of_menu_bar_height)
{
    auto agent = application("agent", "com.apple.MenuBarAgent");
    agent.name = "MenuBarAgent";
    auto hosted = application("hosted", "com.hosted", {statusItem("h")});
    hosted.hostedByAgent = true;
    TestMac mac(scenarioWith({agent, hosted, application("plain", "com.plain", {statusItem("p")})}));
    EXPECT_EQ(Scanner::hostedBundles(mac.services()), std::set<std::string>{"com.hosted"});

    // The agent owns no items of its own; an application named MenuBarAgent is the system bar.
    for (const auto& item : Scanner::scan(mac.services()))
        EXPECT_NE(item->owner, "系统菜单栏");
    mac.session().quit("hosted");
    EXPECT_TRUE(Scanner::hostedBundles(mac.services()).empty());
}

// The numbers of items and applications are lower bounds, so the default scenario can grow without
// breaking this test. The hosted bundles are compared exactly, so another hosted application has
// to be added here too.
TEST(scanner, default_scenario_reads_as_a_realistic_menu_bar)
{
    TestMac mac(virtualmac::defaultScenario());
    const auto items = Scanner::scan(mac.services());
    std::map<std::string, int> perApplication;
    int thirdParty = 0;
    bool bare = false;
    bool system = false;
    for (const auto& item : items) {
        if (canManage(item->bundleID)) {
            ++thirdParty;
            ++perApplication[item->bundleID];
        }
        bare = bare || item->bundleID.starts_with("pid:");
        system = system || item->bundleID == "com.apple.controlcenter";
    }
    EXPECT_GE(thirdParty, 10);
    EXPECT_GE(perApplication.size(), 8u);
    // At least one manageable application must own exactly two items, so that the default bar has
    // a case of several icons for one application.
    EXPECT_TRUE(std::any_of(perApplication.begin(), perApplication.end(), [](const auto& entry) { return entry.second == 2; }));
    EXPECT_TRUE(bare);
    EXPECT_TRUE(system);
    EXPECT_EQ(Scanner::hostedBundles(mac.services()), std::set<std::string>{"com.powerpeek.mac"});
}

}  // namespace
}  // namespace lilanbao
