/*
 * Tests how the saved order of collected items is read and written. The order is a list of item
 * keys: savedRanks turns it into an index per current item, collectedItems filters the bar's items
 * and sorts them by that rank, layoutItems joins them with the shown, hidden and pending ones, and
 * saveReorderedItems writes a new arrangement back. Tables pin down single rules; two property
 * tests then run the same functions over generated bars and require that a saved arrangement reads
 * back unchanged without losing entries for absent items.
 */
#include "layout/ordering.h"
#include "layout/positions.h"
#include "support/items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace lilanbao {
namespace {

using testing::keysOf;
using testing::pendingItem;
using testing::placeholder;
using testing::scanned;
using testing::settingsWith;
using Keys = std::vector<std::string>;

// A rank is the zero-based index of the entry an item matches, and an item without a match is
// missing from the map. An exact key is tried first; a sole item, placeholder or pending item may
// then take the first entry of its bundle, and several items share |saved|0 or else |pending|0.
TEST(saved_ranks, fallbacks)
{
    struct Case {
        const char* name;
        std::vector<BarItemPtr> items;
        Keys order;
        std::map<std::string, int> expected;
    };
    // In the placeholder case A|saved|0 takes index 0 from A|c|0, while A|a|0 and A|b|0 get no
    // rank, since a key of some other item says nothing about two candidates. With |pending|0 at 0
    // and |saved|0 at 1, both items get 1, so |saved|0 is preferred wherever it stands.
    const std::vector<Case> cases = {
        {"exact key", {scanned("A", "x")}, {"B|y|0", "A|x|0"}, {{"A|x|0", 1}}},
        {"first occurrence of a duplicate", {scanned("A", "x")}, {"A|x|0", "B|y|0", "A|x|0"}, {{"A|x|0", 0}}},
        {"only item of its application takes the bundle position", {scanned("A", "new")}, {"B|y|0", "A|old|0"}, {{"A|new|0", 1}}},
        {"placeholder takes the bundle position although the application has other items",
         {placeholder("A"), scanned("A", "a"), scanned("A", "b")},
         {"A|c|0"},
         {{"A|saved|0", 0}}},
        {"pending item takes the bundle position", {pendingItem("A")}, {"A"}, {{"A|pending|0", 0}}},
        {"several items fall back to |saved|0",
         {scanned("A", "a"), scanned("A", "b")},
         {"A|pending|0", "A|saved|0"},
         {{"A|a|0", 1}, {"A|b|0", 1}}},
        {"then to |pending|0", {scanned("A", "a"), scanned("A", "b")}, {"B|x|0", "A|pending|0"}, {{"A|a|0", 1}, {"A|b|0", 1}}},
        {"several items with only another item key in the order stay unranked", {scanned("A", "a"), scanned("A", "b")}, {"A|c|0"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(savedRanks(c.items, c.order), c.expected) << c.name;
}

TEST(collected_items, order_by_rank_then_key)
{
    struct Case {
        const char* name;
        std::vector<BarItemPtr> items;
        Keys order;
        Keys expected;
    };
    // Equal ranks are settled by key, and unranked items follow the ranked ones. In the
    // placeholder case A|saved|0 gets rank 1 from A|x|0, but A|q|0 has none and goes last. In the
    // final case e plus U+0301 composes to U+00E9, which is above f at U+0066; comparing raw bytes
    // would put it before f. The returned key keeps its decomposed spelling.
    const std::vector<Case> cases = {
        {"empty order gives key order", {scanned("C", "z"), scanned("A", "x"), scanned("B", "y")}, {}, {"A|x|0", "B|y|0", "C|z|0"}},
        {"unranked last", {scanned("B", "y"), scanned("A", "x"), scanned("C", "z")}, {"A|x|0", "B|y|0"}, {"A|x|0", "B|y|0", "C|z|0"}},
        {"renamed only item keeps its place", {scanned("B", "y"), scanned("A", "new")}, {"A|old|0", "B|y|0"}, {"A|new|0", "B|y|0"}},
        {"items sharing |saved|0 in key order",
         {scanned("B", "y"), scanned("A", "b"), scanned("A", "a")},
         {"A|saved|0", "B|y|0"},
         {"A|a|0", "A|b|0", "B|y|0"}},
        {"another item key of a multi-item application does not rank it",
         {scanned("A", "b"), scanned("A", "a"), scanned("B", "y")},
         {"A|c|0", "B|y|0"},
         {"B|y|0", "A|a|0", "A|b|0"}},
        {"placeholder ranked by its application's first entry",
         {scanned("B", "y"), placeholder("A"), scanned("A", "q")},
         {"B|y|0", "A|x|0"},
         {"B|y|0", "A|saved|0", "A|q|0"}},
        {"key order is by scalar value after composition: decomposed e-acute sorts after f",
         {scanned("e\xCC\x81"), scanned("f"), scanned("E")},
         {},
         {"E|item|0", "f|item|0", "e\xCC\x81|item|0"}},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> sections;
        // Positions belong to the bundle, so several items of one application write the same
        // entry.
        for (const auto& item : c.items)
            sections[item->bundleID] = "收纳";
        const Settings settings = settingsWith(sections, c.order);
        EXPECT_EQ(keysOf(collectedItems(settings, c.items, {})), c.expected) << c.name;
    }
}

// B is shown, C is excluded, P is pending and E has no entry, which leaves A and D; D's legacy
// text reads as collected. The last argument names bundles to leave out, here A.
TEST(collected_items, filters_pending_shown_and_excluded_items)
{
    Settings settings = settingsWith({{"A", "收纳"}, {"B", "显示"}, {"C", "收纳"}, {"D", "常驻收纳"}, {"P", "收纳"}});
    settings.profiles[0].excludedBundles = std::set<std::string>{"C"};
    const std::vector<BarItemPtr> items = {scanned("A"), scanned("B"), scanned("C"), scanned("D"), pendingItem("P"), placeholder("E")};
    EXPECT_EQ(keysOf(collectedItems(settings, items, {})), (Keys{"A|item|0", "D|item|0"}));
    EXPECT_EQ(keysOf(collectedItems(settings, items, {"A"})), (Keys{"D|item|0"}));
}

// Shown items keep the order of the bar, so S2 stays before S1, which has no entry. Hidden items
// are put in key order although H2 was scanned first. X appears nowhere: exclusion makes its
// position read as shown, but the layout leaves it out as well.
TEST(layout_items, each_filter)
{
    Settings settings = settingsWith({{"S2", "显示"}, {"C1", "收纳"}, {"H2", "隐藏"}, {"H1", "隐藏"}, {"X", "隐藏"}});
    settings.profiles[0].excludedBundles = std::set<std::string>{"X"};
    const std::vector<BarItemPtr> items = {scanned("S2"), scanned("H2"), scanned("C1"), scanned("S1"), scanned("H1"), scanned("X")};
    const auto collected = collectedItems(settings, items, {});
    const std::vector<BarItemPtr> pending = {pendingItem("N")};

    // Without a filter the groups follow one another as shown, collected, hidden and pending.
    EXPECT_EQ(keysOf(layoutItems(settings, items, std::nullopt, collected, pending)),
              (Keys{"S2|item|0", "S1|item|0", "C1|item|0", "H1|item|0", "H2|item|0", "N|pending|0"}));
    EXPECT_EQ(keysOf(layoutItems(settings, items, "显示", collected, {})), (Keys{"S2|item|0", "S1|item|0"}));
    EXPECT_EQ(keysOf(layoutItems(settings, items, "隐藏", collected, {})), (Keys{"H1|item|0", "H2|item|0"}));
    EXPECT_EQ(keysOf(layoutItems(settings, items, "收纳", collected, {})), keysOf(collected));
}

// The indexes held by the reordered items are their slots, filled from the lowest up in the new
// order. For B, A over [A, Z, B] the slots are 0 and 2, which gives [B, Z, A]. Items left over
// when the slots run out go to the end.
TEST(save_reordered_items, slots_are_taken_over_and_absent_entries_stay)
{
    struct Case {
        const char* name;
        Keys order;
        std::vector<BarItemPtr> newOrder;
        Keys expected;
    };
    // In the appended case slots 0 and 1 take C and B, so it is A that moves to the end. In the
    // shared case A|a|0 and A|b|0 both match A|saved|0, so three items have two slots: A|b|0 and
    // B|y|0 fill them, A|a|0 is appended, and the A|saved|0 entry is gone.
    const std::vector<Case> cases = {
        {"absent Z keeps its slot", {"A|x|0", "Z|q|0", "B|y|0"}, {scanned("B", "y"), scanned("A", "x")}, {"B|y|0", "Z|q|0", "A|x|0"}},
        {"item without a slot is appended",
         {"A|x|0", "B|y|0"},
         {scanned("C", "z"), scanned("B", "y"), scanned("A", "x")},
         {"C|z|0", "B|y|0", "A|x|0"}},
        {"later duplicates of reordered keys are dropped",
         {"A|x|0", "B|y|0", "A|x|0", "Z|q|0"},
         {scanned("B", "y"), scanned("A", "x")},
         {"B|y|0", "A|x|0", "Z|q|0"}},
        {"shared slot gives one entry, the rest go to the end",
         {"A|saved|0", "B|y|0"},
         {scanned("A", "b"), scanned("B", "y"), scanned("A", "a")},
         {"A|b|0", "B|y|0", "A|a|0"}},
    };
    for (const Case& c : cases) {
        // No positions are given, so saving an order does not depend on the items being collected.
        Settings settings = settingsWith({}, c.order);
        saveReorderedItems(settings, c.newOrder);
        EXPECT_EQ(settings.profiles[0].collectedOrder, c.expected) << c.name;
    }
}

TEST(set_collected_order, replaces_the_active_profile_order)
{
    Settings settings = settingsWith({}, {"A|x|0"});
    // Unlike saveReorderedItems this keeps nothing of the old order: A|x|0 is gone.
    setCollectedOrder(settings, {"B|y|0", "C|z|0"});
    EXPECT_EQ(settings.profiles[0].collectedOrder, (Keys{"B|y|0", "C|z|0"}));
}

// Generated menu bars: a few applications with one or more items, placeholders, pending items
// and random positions, with an order made of current keys, stale keys and duplicates.
struct World {
    Settings settings;
    std::vector<BarItemPtr> items;
};

World randomWorld(std::mt19937& random)
{
    // The legacy spelling is included, so two of the four choices read as collected.
    const std::vector<std::string> positions = {"显示", "收纳", "隐藏", "常驻收纳"};
    World world;
    std::map<std::string, std::string> sections;
    Keys candidates;
    const int applications = 1 + static_cast<int>(random() % 8);
    for (int a = 0; a < applications; ++a) {
        const std::string bundle = "com.app" + std::to_string(a);
        sections[bundle] = positions[random() % positions.size()];
        // 0 gives a placeholder, 1 a pending item, and 2 to 4 one to three scanned items.
        const int kind = static_cast<int>(random() % 5);
        if (kind == 0) {
            world.items.push_back(placeholder(bundle));
        } else if (kind == 1) {
            world.items.push_back(pendingItem(bundle));
        } else {
            for (int i = 0, n = 1 + static_cast<int>(random() % 3); i < n; ++i)
                world.items.push_back(scanned(bundle, "i" + std::to_string(random() % 3), i));
        }
        // These are added whatever kind was drawn, so the order can name keys that no item on the
        // bar carries.
        candidates.push_back(BarItem::placeholderKey(bundle));
        candidates.push_back(BarItem::pendingKey(bundle));
        candidates.push_back(bundle + "|stale|0");
    }
    for (const auto& item : world.items)
        candidates.push_back(item->key);
    Keys order;
    // Up to 11 draws with repetition, so empty orders and duplicate entries both come up.
    for (int i = 0, n = static_cast<int>(random() % 12); i < n; ++i)
        order.push_back(candidates[random() % candidates.size()]);
    std::shuffle(world.items.begin(), world.items.end(), random);
    world.settings = settingsWith(sections, order);
    return world;
}

TEST(ordering_properties, collected_items_are_a_permutation_of_the_qualifying_items)
{
    // The fixed seed makes a failing round repeatable with the same standard library; how
    // std::shuffle uses the engine may differ between libraries.
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        const World world = randomWorld(random);
        Keys expected;
        // The expected keys come from the position and the pending flag alone, without any
        // ranking. Both lists are sorted before comparing, so this test finds lost, added or
        // doubled items and leaves the order to the others.
        for (const auto& item : world.items)
            if (!item->isPending && section(world.settings, *item) == "收纳")
                expected.push_back(item->key);
        Keys actual = keysOf(collectedItems(world.settings, world.items, {}));
        for (const auto& item : collectedItems(world.settings, world.items, {}))
            EXPECT_FALSE(item->isPending);
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        EXPECT_EQ(actual, expected) << "round " << round;
    }
}

TEST(ordering_properties, saving_a_new_order_gives_it_back_and_keeps_absent_entries)
{
    std::mt19937 random(11);
    for (int round = 0; round < 500; ++round) {
        World world = randomWorld(random);
        std::vector<BarItemPtr> collected = collectedItems(world.settings, world.items, {});
        // Scanned items with unique keys only: identical keys cannot be told apart in an order.
        std::set<std::string> seen;
        // The predicate also fills seen, which afterwards holds exactly the keys that remain; the
        // first item with a key is kept.
        std::erase_if(collected, [&](const BarItemPtr& item) { return !seen.insert(item->key).second; });
        std::shuffle(collected.begin(), collected.end(), random);

        // Taken as a copy, because saving overwrites the order in place.
        const Keys before = world.settings.profiles[0].collectedOrder;
        std::set<std::string> reorderedKeys(seen);
        const auto ranks = savedRanks(collected, before);
        // A set, because items that share a rank, for example through A|saved|0, occupy one slot
        // between them.
        std::set<int> slots;
        for (const auto& [key, rank] : ranks)
            slots.insert(rank);
        Keys untouched;  // entries that are neither a slot nor a reordered key, in order
        for (int j = 0; j < static_cast<int>(before.size()); ++j)
            if (!slots.contains(j) && !reorderedKeys.contains(before[static_cast<std::size_t>(j)]))
                untouched.push_back(before[static_cast<std::size_t>(j)]);

        saveReorderedItems(world.settings, collected);
        const Keys after = world.settings.profiles[0].collectedOrder;

        // Only the deduplicated items are passed in, so the result must match the shuffled list
        // key for key.
        EXPECT_EQ(keysOf(collectedItems(world.settings, collected, {})), keysOf(collected)) << "round " << round;
        Keys rest;
        for (const std::string& entry : after)
            if (!reorderedKeys.contains(entry))
                rest.push_back(entry);
        // Saving may use up slots and drop duplicates of reordered keys, but all other entries
        // must survive in their old sequence. If A|x|0 is reordered in [A|x|0, Z|q|0, A|x|0], the
        // rest is [Z|q|0] before and after.
        EXPECT_EQ(rest, untouched) << "round " << round;
    }
}

}  // namespace
}  // namespace lilanbao
