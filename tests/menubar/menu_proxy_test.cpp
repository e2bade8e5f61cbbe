/*
 * Tests two ways of dealing with another application's menu. AccessibleMenuProxy finds the menu
 * below a status item, copies it into a LocalMenu whose entries carry action tags, and sends a
 * chosen tag back to the original element; NativeMenuObservation instead watches the real menu and
 * reports its close. Menu shapes are checked on hand-made trees in FakeAccessibility, whole paths
 * on a virtual Mac. There notifications are queued, so the observation tests must run mac.dispatch
 * before they look at results.
 */
#include "menubar/accessible_menu_proxy.h"
#include "menubar/native_menu_observation.h"

#include "support/fake_accessibility.h"
#include "support/test_mac.h"

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::FakeAccessibility;
using Attributes = std::map<std::string, AXValue, std::less<>>;

// "A, -, B[C, D]" with "!" for a disabled entry and "✓" for a checked one.
std::string render(const LocalMenu& menu)
{
    // Flattens a menu to one string so that a whole tree can be compared at once. The order of the
    // marks is fixed: "!" comes before "✓", and submenus are rendered by recursion.
    std::string out;
    for (const LocalMenuItem& item : menu.items) {
        if (!out.empty())
            out += ", ";
        if (item.separator) {
            out += "-";
            continue;
        }
        out += (item.enabled ? "" : "!") + std::string(item.checked ? "✓" : "") + item.title;
        if (item.submenu)
            out += "[" + render(*item.submenu) + "]";
    }
    return out;
}

// Builders for hand-made menus: a string per level, as in `render`, where "-" is a separator
// entry, "" an empty-titled entry, and "X>" an entry whose submenu is the next argument.
struct Tree {
    // Nodes live here and are named by integer ids, so the tree must outlive a proxy built on it.
    FakeAccessibility ax;

    int menu() { return ax.add({{"AXRole", std::string("AXMenu")}}); }
    int entry(int menu, const std::string& title)
    {
        // An empty title leaves AXTitle out altogether instead of storing an empty string, and a
        // separator is marked by its subrole and has no title.
        Attributes attributes{{"AXRole", std::string("AXMenuItem")}};
        if (title == "-")
            attributes["AXSubrole"] = std::string("AXSeparator");
        else if (!title.empty())
            attributes["AXTitle"] = title;
        return ax.addChild(menu, attributes);
    }
    int entries(int menu, const std::vector<std::string>& titles)
    {
        // Gives the id of the last entry added, or -1 for an empty list, which is no valid node.
        int last = -1;
        for (const std::string& title : titles)
            last = entry(menu, title);
        return last;
    }
    // A chain of submenus `levels` deep below `menu`, ending in one leaf.
    void nest(int menu, int levels)
    {
        // Each round adds an entry and a menu below it, then goes on inside that menu: levels = 2
        // gives L1[L2[leaf]].
        int parent = menu;
        for (int level = 0; level < levels; ++level) {
            const int item = entry(parent, "L" + std::to_string(level + 1));
            parent = ax.addChild(item, {{"AXRole", std::string("AXMenu")}});
        }
        entry(parent, "leaf");
    }
    std::optional<std::string> build(int root)
    {
        // A new proxy for each build keeps recorded actions from carrying over. An empty result
        // means the menu was refused, which differs from an empty string.
        AccessibleMenuProxy proxy(ax);
        auto built = proxy.buildMenu(ax.element(root), 0);
        return built ? std::optional(render(*built)) : std::nullopt;
    }
};

TEST(menu_proxy, builds_menus_that_can_be_represented_and_refuses_the_rest)
{
    struct Case {
        const char* name;
        std::function<int(Tree&)> make;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"separators at the start, doubled and at the end are dropped",
         [](Tree& t) {
             // The separators and untitled entries before A and after B vanish, and the three
             // between them shrink to one.
             const int m = t.menu();
             t.entries(m, {"-", "", "A", "-", "", "-", "B", "-", ""});
             return m;
         },
         "A, -, B"},
        {"only separators and empty titles",
         [](Tree& t) {
             // Once these are dropped nothing is left, and the menu is refused instead of being
             // returned empty.
             const int m = t.menu();
             t.entries(m, {"-", "", "-"});
             return m;
         },
         std::nullopt},
        {"no entries", [](Tree& t) { return t.menu(); }, std::nullopt},
        {"an entry with two children",
         [](Tree& t) {
             // An entry may have no child or exactly one menu; with two there is no telling which
             // is its submenu.
             const int m = t.menu();
             const int item = t.entry(m, "A");
             t.ax.addChild(item, {{"AXRole", std::string("AXMenu")}});
             t.ax.addChild(item, {{"AXRole", std::string("AXMenu")}});
             return m;
         },
         std::nullopt},
        {"an entry whose only child is not a menu",
         [](Tree& t) {
             const int m = t.menu();
             t.ax.addChild(t.entry(m, "A"), {{"AXRole", std::string("AXButton")}});
             return m;
         },
         std::nullopt},
        {"an entry whose only child has no role",
         [](Tree& t) {
             const int m = t.menu();
             t.ax.addChild(t.entry(m, "A"));
             return m;
         },
         std::nullopt},
        {"a child that is not a menu item",
         [](Tree& t) {
             const int m = t.menu();
             t.entry(m, "A");
             t.ax.addChild(m, {{"AXRole", std::string("AXButton")}});
             return m;
         },
         std::nullopt},
        {"submenus three levels down are built",
         [](Tree& t) {
             // The root counts as depth 0, so the submenu of L3 is at depth 3, the deepest one
             // accepted.
             const int m = t.menu();
             t.nest(m, 3);
             return m;
         },
         "L1[L2[L3[leaf]]]"},
        {"a submenu four levels down spoils the whole menu",
         [](Tree& t) {
             // A alone could be built, but the refusal at depth 4 travels up through every level,
             // so a menu is copied completely or not at all.
             const int m = t.menu();
             t.entry(m, "A");
             t.nest(m, 4);
             return m;
         },
         std::nullopt},
        {"a submenu that cannot be built spoils the whole menu",
         [](Tree& t) {
             // The submenu of B has no entries and is refused like an empty root. B is not turned
             // into a plain entry, because the user would then be offered something different from
             // the original.
             const int m = t.menu();
             t.entry(m, "A");
             t.ax.addChild(t.entry(m, "B"), {{"AXRole", std::string("AXMenu")}});
             return m;
         },
         std::nullopt},
        {"only submenus, no leaves",
         [](Tree& t) {
             // An entry with a submenu counts as content, so a level without plain entries is
             // still valid.
             const int m = t.menu();
             const int sub = t.ax.addChild(t.entry(m, "S"), {{"AXRole", std::string("AXMenu")}});
             const int inner = t.ax.addChild(t.entry(sub, "T"), {{"AXRole", std::string("AXMenu")}});
             t.entry(inner, "leaf");
             return m;
         },
         "S[T[leaf]]"},
        {"an empty-titled entry drops its submenu with it",
         [](Tree& t) {
             // The entry without a title comes out as a separator between A and B, although the
             // tree has no real one, and its submenu with x is lost.
             const int m = t.menu();
             t.entry(m, "A");
             const int sub = t.ax.addChild(t.entry(m, ""), {{"AXRole", std::string("AXMenu")}});
             t.entry(sub, "x");
             t.entry(m, "B");
             return m;
         },
         "A, -, B"},
        {"disabled, marked and unreadable enabled state",
         [](Tree& t) {
             // An entry is disabled only if AXEnabled reads as false; a missing value or the text
             // "yes" leaves it enabled. An empty mark character does not count as checked.
             const int m = t.menu();
             t.ax.node(t.entry(m, "off")).attributes["AXEnabled"] = false;
             t.ax.node(t.entry(m, "on")).attributes["AXEnabled"] = true;
             t.ax.node(t.entry(m, "marked")).attributes["AXMenuItemMarkChar"] = std::string("✓");
             t.ax.node(t.entry(m, "empty mark")).attributes["AXMenuItemMarkChar"] = std::string();
             t.ax.node(t.entry(m, "not a flag")).attributes["AXEnabled"] = std::string("yes");
             return m;
         },
         "!off, on, ✓marked, empty mark, not a flag"},
    };
    for (const Case& c : cases) {
        Tree tree;
        // make adds the nodes to this tree and gives back the root id, so it has to run before
        // build, as it does by being the argument.
        EXPECT_EQ(tree.build(c.make(tree)), c.expected) << c.name;
    }
}

TEST(menu_proxy, at_most_150_entries_per_menu)
{
    // Checks both sides of the limit: 150 entries are built with one recorded action each, and 151
    // give no menu.
    for (const auto& [count, built] : std::vector<std::pair<int, bool>>{{150, true}, {151, false}}) {
        Tree tree;
        const int m = tree.menu();
        for (int i = 0; i < count; ++i)
            tree.entry(m, "item " + std::to_string(i));
        AccessibleMenuProxy proxy(tree.ax);
        const auto menu = proxy.buildMenu(tree.ax.element(m), 0);
        EXPECT_EQ(menu.has_value(), built) << count;
        EXPECT_EQ(proxy.actions().size(), built ? 150u : 0u) << "an oversized menu is refused before it is read";
    }
}

TEST(menu_proxy, finds_the_first_menu_at_most_three_levels_down)
{
    // The search goes depth first: item, group, inner, then inner's children at level 3. The menu
    // below deep would be level 4 and is passed over, so the next child of inner is found. It
    // beats the menu directly below item, which is nearer but comes after the group.
    Tree tree;
    const int item = tree.ax.add();
    const int group = tree.ax.addChild(item, {{"AXRole", std::string("AXGroup")}});
    const int inner = tree.ax.addChild(group, {{"AXRole", std::string("AXGroup")}});
    const int deep = tree.ax.addChild(inner, {{"AXRole", std::string("AXGroup")}});
    tree.ax.addChild(deep, {{"AXRole", std::string("AXMenu")}});  // four levels down: not searched
    const int found = tree.ax.addChild(inner, {{"AXRole", std::string("AXMenu")}});
    tree.ax.addChild(item, {{"AXRole", std::string("AXMenu")}});  // later in order than the group

    AccessibleMenuProxy proxy(tree.ax);
    const auto menu = proxy.menuElement(tree.ax.element(item), 0);
    ASSERT_TRUE(menu);
    EXPECT_EQ(FakeAccessibility::idOf(*menu), found);
    // deep does have a menu as its child; starting at depth 3 leaves no level in which to look for
    // it.
    EXPECT_FALSE(proxy.menuElement(tree.ax.element(deep), 3)) << "depth 3 searches nothing";
}

TEST(menu_proxy, choosing_picks_then_presses_and_reports_failure)
{
    struct Case {
        AXError pick;
        AXError press;
        std::vector<std::string> actions;
        bool failed;
    };
    // AXPress is the second attempt, made when AXPick returns anything but success. The selection
    // counts as failed if both attempts fail, so the second case still ends well.
    const std::vector<Case> cases = {
        {AXError::success, AXError::success, {"AXPick"}, false},
        {AXError::cannotComplete, AXError::success, {"AXPick", "AXPress"}, false},
        {AXError::actionUnsupported, AXError::cannotComplete, {"AXPick", "AXPress"}, true},
    };
    for (const Case& c : cases) {
        Tree tree;
        const int m = tree.menu();
        const int leaf = tree.entry(m, "A");
        tree.ax.node(leaf).actionResults = {{"AXPick", c.pick}, {"AXPress", c.press}};
        AccessibleMenuProxy proxy(tree.ax);
        const auto menu = proxy.buildMenu(tree.ax.element(m), 0);
        ASSERT_TRUE(menu);
        // The tag given out by buildMenu is what links the local entry to its element; the loop
        // below checks that the actions reached that very node.
        proxy.choose(menu->items.front().actionTag);
        std::vector<std::string> actions;
        for (const auto& [node, action] : tree.ax.performed) {
            EXPECT_EQ(node, leaf);
            actions.push_back(action);
        }
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(proxy.selectionFailed(), c.failed);

        tree.ax.performed.clear();
        // The menu has a single entry, so this tag belongs to none.
        proxy.choose(menu->items.front().actionTag + 100);
        EXPECT_TRUE(tree.ax.performed.empty()) << "an unknown entry does nothing";
        // Resetting clears the failure flag as well as the recorded actions, so an earlier failure
        // does not mark the next menu.
        proxy.reset();
        EXPECT_FALSE(proxy.selectionFailed());
        EXPECT_TRUE(proxy.actions().empty());
    }
}

TEST(menu_proxy, native_only_applications_are_named_exactly)
{
    // The match is on the full identifier and case-sensitive: com.google.Gemini is a prefix of a
    // listed name and com.google.geminimacos differs in case, and neither counts.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"com.hegenberg.BetterSnapTool", true}, {"com.tencent.workbuddy.mac", true},      {"com.google.GeminiMacOS.launcher", true},
        {"com.google.GeminiMacOS", true},       {"com.crystalidea.macsfancontrol", true}, {"studio.fireball.OneSwitch", true},
        {"com.google.Gemini", false},           {"com.google.geminimacos", false},        {"", false},
    };
    for (const auto& [bundle, nativeOnly] : cases)
        EXPECT_EQ(usesNativeMenuOnly(bundle), nativeOnly) << bundle;
}

// On the virtual Mac: the proxy reads a real application's menu and forwards a choice to it.
TEST(menu_proxy, rebuilds_and_forwards_on_the_virtual_mac)
{
    auto tomato = testing::application("tomato", "io.tomato", {testing::statusItem("tomato")});
    virtualmac::ScenarioMenuItem timers;
    timers.title = "计时";
    timers.submenu = {{"25 分钟", true, false, "✓", {}}, {"5 分钟", false, false, "", {}}};
    // Both insertions use the same place, so the separator added second ends up in front of 计时.
    tomato.items[0].menu.insert(tomato.items[0].menu.begin() + 1, timers);
    tomato.items[0].menu.insert(tomato.items[0].menu.begin() + 1, virtualmac::ScenarioMenuItem{"", true, true, "", {}});
    testing::TestMac mac(testing::scenarioWith({tomato}));
    const auto items = Scanner::scan(mac.services(), std::string("io.tomato"));
    ASSERT_EQ(items.size(), 1u);

    AccessibleMenuProxy proxy(mac.mac.accessibility());
    const auto element = proxy.menuElement(items[0]->element, 0);
    ASSERT_TRUE(element);
    const auto menu = proxy.buildMenu(*element, 0);
    ASSERT_TRUE(menu);
    EXPECT_EQ(render(*menu), "打开, -, 计时[✓25 分钟, !5 分钟], 退出");

    proxy.choose(menu->items.back().actionTag);
    EXPECT_FALSE(proxy.selectionFailed());
    // The flag alone would show that no error came back; the event log shows that the choice
    // arrived at the application.
    const auto events = mac.session().eventLog();
    EXPECT_NE(std::find(events.begin(), events.end(), "menu entry chosen: tomato 退出"), events.end());

    // An application whose entries refuse every action.
    auto stubborn = tomato;
    // The copy runs on its own virtual Mac with its own proxy, so the successful choice above
    // cannot affect the result. Its menu can still be built; the failure appears when an entry is
    // chosen.
    stubborn.picksFail = true;
    testing::TestMac other(testing::scenarioWith({stubborn}));
    AccessibleMenuProxy failing(other.mac.accessibility());
    const auto scanned = Scanner::scan(other.services(), std::string("io.tomato"));
    ASSERT_EQ(scanned.size(), 1u);
    const auto built = failing.buildMenu(*failing.menuElement(scanned[0]->element, 0), 0);
    ASSERT_TRUE(built);
    failing.choose(built->items.front().actionTag);
    EXPECT_TRUE(failing.selectionFailed());
}

TEST(native_menu_observation, reports_the_close_of_the_first_opened_menu_only)
{
    testing::TestMac mac(testing::scenarioWith({testing::application("a", "com.a", {testing::statusItem("a"), testing::statusItem("b")})}));
    auto items = Scanner::scan(mac.services(), std::string("com.a"));
    ASSERT_EQ(items.size(), 2u);
    Accessibility& ax = mac.mac.accessibility();

    // Declared before the observation because the callback holds a reference to it.
    int closes = 0;
    auto observation = NativeMenuObservation::make(ax, *items[0], [&] { ++closes; });
    ASSERT_TRUE(observation);

    ASSERT_EQ(ax.performAction(items[0]->element, "AXPress"), AXError::success);  // opens the first menu
    // Delivers the queued notification; the opened menu is checked after this.
    mac.dispatch.runUntilIdle();
    ASSERT_TRUE(observation->openedMenu());
    // Kept as a copy, to be compared after the second menu has come and gone.
    const AccessibilityElement first = *observation->openedMenu();

    // Pressing a status item toggles its menu, so two presses open and close the second one. Both
    // belong to the same process as the first, so the observation has to tell the menus apart by
    // element.
    ax.performAction(items[1]->element, "AXPress");  // a second menu opens and closes
    ax.performAction(items[1]->element, "AXPress");
    mac.dispatch.runUntilIdle();
    EXPECT_EQ(*observation->openedMenu(), first) << "a second opened menu does not replace the first";
    EXPECT_EQ(closes, 0) << "another menu's close is not ours";

    ax.performAction(items[0]->element, "AXPress");  // closes the first menu
    mac.dispatch.runUntilIdle();
    EXPECT_EQ(closes, 1);

    // Once destroyed, nothing more arrives.
    observation.reset();
    // Opens and closes the first menu again. With the observation gone the count stays at 1.
    ax.performAction(items[0]->element, "AXPress");
    ax.performAction(items[0]->element, "AXPress");
    mac.dispatch.runUntilIdle();
    EXPECT_EQ(closes, 1);

    // A process that has quit cannot be observed.
    mac.session().quit("a");
    // The item was scanned while the process was running, so its element is now stale. make gives
    // back nothing in that case, which is why callers have to test the result.
    EXPECT_FALSE(NativeMenuObservation::make(ax, *items[0], [] {}));
}

TEST(native_menu_observation, a_notification_queued_before_the_observation_ends_is_never_delivered)
{
    testing::TestMac mac(testing::scenarioWith({testing::application("a", "com.a", {testing::statusItem("a")})}));
    const auto items = Scanner::scan(mac.services(), std::nullopt);
    ASSERT_EQ(items.size(), 1u);
    Accessibility& ax = mac.mac.accessibility();

    int closes = 0;
    // The order of the next steps is the point of the test: press to queue a notification, destroy
    // the observation, and run the queue after that. Running the queue earlier would deliver it to
    // a live observation and prove nothing.
    auto observation = NativeMenuObservation::make(ax, *items[0], [&] { ++closes; });
    ASSERT_TRUE(observation);
    ax.performAction(items[0]->element, "AXPress");  // AXMenuOpened is queued for the main thread
    observation.reset();
    mac.dispatch.runUntilIdle();  // under AddressSanitizer a delivery here would be a use after free

    // Nor does an observer the virtual Mac was told to remove hear anything queued before.
    int heard = 0;
    // An observer is created for a process and registered on its application element, so the
    // process id is needed first.
    const auto pid = ax.pid(items[0]->element);
    ASSERT_TRUE(pid);
    auto observer = ax.createObserver(*pid, [&](const AccessibilityElement&, const std::string&) { ++heard; });
    ASSERT_TRUE(observer);
    ASSERT_EQ(observer->addNotification(ax.applicationElement(*pid), "AXMenuClosed"), AXError::success);
    // The menu is still open from the first press, so this one closes it and queues the
    // AXMenuClosed that the observer registered for.
    ax.performAction(items[0]->element, "AXPress");  // closes the menu
    observer.reset();
    mac.dispatch.runUntilIdle();
    EXPECT_EQ(heard, 0);
    // The first observation was destroyed before this close, so its callback must not have run
    // either.
    EXPECT_EQ(closes, 0);
}

}  // namespace
}  // namespace lilanbao
