/*
 * Exercises three settings records as plain in-memory values: the grouping of bundles, the catalog
 * of newly seen icons and the choice of profile for a display. Each test builds a record, calls
 * its methods in sequence and compares the resulting fields or the whole record. The catalog
 * depends most on order, because its first observe call only fills the known set and later calls
 * report against it. The scene tests work on copies, so one case cannot affect the next.
 */
#include "settings/collection_organization.h"
#include "settings/new_icon_catalog.h"
#include "settings/scene_configuration.h"

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using Bundles = std::set<std::string>;

// Equal bundles give equal records, so a stored record can be compared with a freshly built one.
NewIconRecord record(const std::string& bundle)
{
    return {bundle, "名 " + bundle, std::nullopt};
}

TEST(collection_organization, lookups_and_removals)
{
    // com.c belongs to a group that is not in the list. Lookups must treat it like a bundle
    // without membership, though the entry itself stays stored.
    CollectionOrganization organization{{{"G1", "工作"}, {"G2", "娱乐"}, {"G3", "工具"}},
                                        {{"com.a", "G1"}, {"com.b", "G1"}, {"com.c", "GONE"}, {"com.d", "G2"}}};
    EXPECT_EQ(organization.groupID("com.a"), "G1");
    EXPECT_EQ(organization.groupName("com.d"), "娱乐");
    EXPECT_FALSE(organization.groupID("com.c"));
    EXPECT_EQ(organization.groupName("com.c"), "未分组");
    EXPECT_EQ(organization.groupName("com.none"), "未分组");

    const CollectionOrganization before = organization;
    organization.removeBundle("com.none");
    EXPECT_EQ(organization, before);

    // Removing G1 also drops com.a and com.b, its members. The dangling com.c entry names another
    // group and survives.
    organization.removeGroup("G1");
    EXPECT_EQ(organization.groups, (std::vector<CollectionGroup>{{"G2", "娱乐"}, {"G3", "工具"}}));
    EXPECT_EQ(organization.memberships, (std::map<std::string, std::string>{{"com.c", "GONE"}, {"com.d", "G2"}}));
    organization.removeBundle("com.d");
    EXPECT_FALSE(organization.memberships.contains("com.d"));

    // The same name gives two different ids, so an id cannot be derived from the name.
    EXPECT_NE(CollectionGroup::named("x").id, CollectionGroup::named("x").id);
    CollectionOrganization renamed = before;
    renamed.groups[0].name = "改名";
    EXPECT_NE(renamed, before);
}

TEST(new_icon_catalog, first_observation_only_seeds)
{
    NewIconCatalog catalog;
    // Nothing is reported even under collect; otherwise every icon already present would count as
    // new on the first run.
    const auto collect = catalog.observe({record("a"), record("b"), record("c"), record("d"), record("e")}, {}, NewIconPolicy::collect);
    EXPECT_TRUE(collect.empty());
    EXPECT_TRUE(catalog.seeded);
    EXPECT_EQ(catalog.knownBundles, (Bundles{"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(catalog.pending.empty());
}

TEST(new_icon_catalog, arrivals_follow_the_policy_once)
{
    NewIconCatalog catalog;
    catalog.observe({record("a")}, {}, NewIconPolicy::show);

    EXPECT_TRUE(catalog.observe({record("a"), record("n")}, {}, NewIconPolicy::show).empty());
    EXPECT_EQ(catalog.pending.at("n"), record("n"));
    const NewIconCatalog afterFirst = catalog;
    // n is already known, so nothing changes. Leaving a out of this list does not remove it from
    // the known set either.
    EXPECT_TRUE(catalog.observe({record("n")}, {}, NewIconPolicy::show).empty());
    EXPECT_EQ(catalog, afterFirst);

    // Configured applications are never new; policy changes only affect later arrivals.
    EXPECT_EQ(catalog.observe({record("x"), record("c"), record("y"), record("x")}, {"c"}, NewIconPolicy::collect),
              (std::vector<std::string>{"x", "y"}));
    // The collect call returned x and y in input order, with the repeated x once and the
    // configured c left out. The earlier n stays pending despite the new policy.
    EXPECT_FALSE(catalog.pending.contains("c"));
    EXPECT_TRUE(catalog.pending.contains("n"));

    catalog.handled({"n", "not-pending"});
    // Only n was handled, so an empty map also shows that x and y were returned without being made
    // pending.
    EXPECT_TRUE(catalog.pending.empty());
    EXPECT_TRUE(catalog.knownBundles.contains("n"));
    EXPECT_TRUE(catalog.observe({record("n")}, {}, NewIconPolicy::show).empty());
    EXPECT_TRUE(catalog.pending.empty());
}

TEST(scene_configuration, target)
{
    SceneConfiguration scenes;
    scenes.enabled = true;
    scenes.externalProfileID = "P";
    const std::set<std::string> available = {"P", "Q"};
    // expected is the profile to switch to, and nullopt means no switch.
    struct Case {
        const char* name;
        std::function<void(SceneConfiguration&)> change;
        bool external;
        std::string current;
        std::optional<std::string> expected;
    };
    // Each row alters a copy of the same base: enabled, external profile P, no internal one. A
    // deleted profile gives no switch instead of a fallback, because GONE is not among the
    // available ids.
    const std::vector<Case> cases = {
        {"external profile wanted", [](SceneConfiguration&) {}, true, "Q", "P"},
        {"already active", [](SceneConfiguration&) {}, true, "P", std::nullopt},
        {"deleted profile", [](SceneConfiguration& s) { s.externalProfileID = "GONE"; }, true, "Q", std::nullopt},
        {"paused", [](SceneConfiguration& s) { s.manuallyPaused = true; }, true, "Q", std::nullopt},
        {"disabled", [](SceneConfiguration& s) { s.enabled = false; }, true, "Q", std::nullopt},
        {"no internal profile", [](SceneConfiguration&) {}, false, "Q", std::nullopt},
        {"internal profile", [](SceneConfiguration& s) { s.internalProfileID = "Q"; }, false, "P", "Q"},
    };
    for (const Case& c : cases) {
        SceneConfiguration changed = scenes;
        c.change(changed);
        EXPECT_EQ(changed.target(c.external, available, c.current), c.expected) << c.name;
    }
}

TEST(scene_configuration, profile_removal_retired_id_and_sheet_save)
{
    // P fills both the internal and the external slot, so one removal has to clear the two of them
    // and leave R alone.
    SceneConfiguration scenes{true, true, "P", "P", "R"};
    scenes.removeProfile("P");
    EXPECT_FALSE(scenes.internalProfileID);
    EXPECT_FALSE(scenes.externalProfileID);
    EXPECT_TRUE(scenes.enabled);
    EXPECT_TRUE(scenes.manuallyPaused);
    // Taking the id also empties the field, so it is handed out once.
    EXPECT_EQ(scenes.takeRetiredRecoveryProfileID(), "R");
    EXPECT_FALSE(scenes.retiredRecoveryProfileID);

    struct Case {
        bool pausedBefore, enabledBefore, enabledAfter, editedPause, expectedPause;
    };
    const std::vector<Case> cases = {
        {true, true, false, true, false},  // turned off while paused: pause cleared
        {true, false, true, true, false},  // turned on: pause cleared
        {true, true, true, false, true},   // other edits keep the pause
        {false, true, true, true, false},  // the sheet cannot set the pause
    };
    for (const Case& c : cases) {
        // The enabled flag comes first in SceneConfiguration but second in Case. Both are bool, so
        // a swap would compile unnoticed.
        const SceneConfiguration before{c.enabledBefore, c.pausedBefore, std::nullopt, std::nullopt, std::nullopt};
        const SceneConfiguration edited{c.enabledAfter, c.editedPause, "I", "E", std::nullopt};
        // The edit supplies the enabled flag and the profiles. The pause comes from the stored
        // record and lasts only while enabled stays unchanged, so row three ends paused although
        // the edit says false.
        const SceneConfiguration saved = edited.savedOver(before);
        EXPECT_EQ(saved.manuallyPaused, c.expectedPause);
        EXPECT_EQ(saved.enabled, c.enabledAfter);
        EXPECT_EQ(saved.internalProfileID, "I");
    }
}

}  // namespace
}  // namespace lilanbao
