/*
 * Checks the rules for applications the user has added: which application a bundle belongs to,
 * whether its first icon is still awaited, and what removing or restoring it does to a profile.
 * The functions work on a Settings value, which the recording, removing and restoring ones change
 * in place. The owner map links a helper's bundle to its application, and the observed bundles
 * remember whose icons have been seen. Exclusions belong to a profile, and the active one is the
 * first here.
 */
#include "layout/added_applications.h"
#include "layout/positions.h"
#include "support/items.h"

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::keysOf;
using testing::scanned;
using testing::settingsWith;
using Bundles = std::set<std::string>;

// The second map leads from a helper's bundle to the bundle of its application. The base settings
// come with a profile, which the tests reach as profiles[0].
Settings withAdded(std::map<std::string, AddedApplication> added, std::map<std::string, std::string> owners = {})
{
    Settings settings = settingsWith({});
    settings.addedApplications = std::move(added);
    settings.addedAppOwners = std::move(owners);
    return settings;
}

TEST(added_applications, owner_and_first_icon)
{
    const Settings settings =
        withAdded({{"com.main", {"Main", std::nullopt, {"com.main"}}}}, {{"com.main.helper", "com.main"}, {"com.gone.helper", "com.gone"}});
    struct Case {
        const char* bundle;
        std::optional<std::string> owner;
        bool awaiting;
        std::string group;
    };
    // Icons are awaited per bundle, not per application: com.main has been observed, but its
    // helper has not, so the helper is still awaited. com.gone is named as an owner without being
    // an added application, so it still gives the group key but nothing is awaited. A bundle
    // without an owner is its own group key.
    const std::vector<Case> cases = {
        {"com.main", "com.main", false, "com.main"},
        {"com.main.helper", "com.main", true, "com.main"},
        {"com.gone.helper", "com.gone", false, "com.gone"},
        {"com.other", std::nullopt, false, "com.other"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addedApplicationID(settings, c.bundle), c.owner) << c.bundle;
        EXPECT_EQ(awaitingFirstIcon(settings, c.bundle), c.awaiting) << c.bundle;
        EXPECT_EQ(groupKey(settings, c.bundle), c.group) << c.bundle;
    }
}

TEST(added_applications, recording_first_icons)
{
    Settings settings =
        withAdded({{"com.main", {"Main", std::nullopt, {}}}, {"com.ex", {"Ex", std::nullopt, {}}}}, {{"com.main.helper", "com.main"}});
    settings.profiles[0].excludedBundles = Bundles{"com.ex"};

    // Nothing is recorded for a bundle that was not added or that the active profile excludes, and
    // the result is false because the settings did not change.
    EXPECT_FALSE(recordAddedIcons(settings, {scanned("com.unrelated"), scanned("com.ex")}));
    EXPECT_EQ(settings.addedApplications->at("com.ex").observedBundleIDs, Bundles{});

    // The helper's icon is recorded under its owner com.main, beside the application's own bundle.
    EXPECT_TRUE(recordAddedIcons(settings, {scanned("com.main.helper"), scanned("com.main")}));
    EXPECT_EQ(settings.addedApplications->at("com.main").observedBundleIDs, (Bundles{"com.main", "com.main.helper"}));
    // A bundle already observed is no change, so a repeated scan gives false.
    EXPECT_FALSE(recordAddedIcons(settings, {scanned("com.main.helper")}));
}

TEST(added_applications, removing_and_restoring_in_the_active_profile_only)
{
    // Entries are keyed by a bundle or by a single icon of it, and removing com.x must take both
    // kinds. com.xy merely starts with the same letters, so a bare prefix match would wrongly
    // remove it as well.
    Settings settings = settingsWith({{"com.x", "收纳"}, {"com.x|a|0", "隐藏"}, {"com.xy", "收纳"}, {"com.y", "显示"}},
                                     {"com.x|a|0", "com.y|b|0", "com.x", "com.xy|c|0"});
    settings.profiles[0].organization = CollectionOrganization{{{"G", "工作"}}, {{"com.x", "G"}, {"com.y", "G"}}};
    Profile other = settings.profiles[0];
    other.id = "P2";
    settings.profiles.push_back(other);

    removeApplication(settings, "com.x");
    // The reference is taken after push_back(), which may move the profiles to new memory and
    // would leave an earlier reference dangling.
    const Profile& active = settings.profiles[0];
    EXPECT_EQ(active.excludedBundles, Bundles{"com.x"});
    EXPECT_EQ(active.sections, (std::map<std::string, std::string>{{"com.xy", "收纳"}, {"com.y", "显示"}}));
    EXPECT_EQ(active.collectedOrder, (std::vector<std::string>{"com.y|b|0", "com.xy|c|0"}));
    EXPECT_EQ(active.organization->memberships, (std::map<std::string, std::string>{{"com.y", "G"}}));
    EXPECT_EQ(settings.profiles[1], other);

    // A second exclusion keeps the set from becoming empty when com.x is restored, so both
    // outcomes are seen: a set that shrinks and one that disappears. Restoring com.z once more
    // must cope with the absent set.
    settings.profiles[0].excludedBundles->insert("com.z");
    restoreApplication(settings, "com.x");
    EXPECT_EQ(settings.profiles[0].excludedBundles, Bundles{"com.z"});
    restoreApplication(settings, "com.z");
    EXPECT_FALSE(settings.profiles[0].excludedBundles) << "an emptied set becomes absent";
    restoreApplication(settings, "com.z");
    EXPECT_FALSE(settings.profiles[0].excludedBundles);
}

TEST(added_applications, pending_items)
{
    Settings settings = withAdded({
        {"com.b", {"item 10", std::nullopt, {}}},
        {"com.a", {"Item 9", std::nullopt, {}}},
        {"com.c", {"item 10", std::nullopt, {}}},
        {"com.shown", {"Shown", std::nullopt, {}}},
        {"com.excluded", {"Excluded", std::nullopt, {}}},
    });
    settings.profiles[0].excludedBundles = Bundles{"com.excluded"};
    const AccessibilityElement systemWide;
    const auto pending = pendingAddedApps(settings, {scanned("com.shown")}, systemWide);
    // com.shown is left out because its icon was scanned, and com.excluded because the profile
    // excludes it. The order fits the names, with case ignored and 9 before 10; com.b and com.c
    // share a name and follow their bundles.
    EXPECT_EQ(keysOf(pending), (std::vector<std::string>{"com.a|pending|0", "com.b|pending|0", "com.c|pending|0"}));

    // A pending item stands in for an icon not yet seen, so it has a name and a bundle but no
    // picture and an empty frame.
    const BarItem& item = *pending[0];
    EXPECT_EQ(item.title, "Item 9 · 预设置");
    EXPECT_EQ(item.owner, "Item 9");
    EXPECT_EQ(item.bundleID, "com.a");
    EXPECT_TRUE(item.isPending);
    EXPECT_FALSE(item.isPlaceholder);
    EXPECT_FALSE(item.icon);
    EXPECT_EQ(item.frame, Rect{});
    EXPECT_TRUE(pendingAddedApps(settingsWith({}), {}, systemWide).empty());
}

TEST(added_applications, the_enclosing_application_is_the_innermost_app_with_contents)
{
    // A folder counts only if it ends in .app, in either case, and Contents follows directly. In
    // the first path Helper.app is the last part, so the answer is Main.app; in the second, Y.app
    // has its own Contents and wins over the outer Main.app. The spelling of the path is kept, as
    // UPPER.APP shows.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/Applications/Main.app/Contents/Library/LoginItems/Helper.app", "/Applications/Main.app"},
        {"/Applications/Main.app/Contents/Frameworks/X.framework/Versions/A/Helpers/Y.app/Contents/MacOS/y",
         "/Applications/Main.app/Contents/Frameworks/X.framework/Versions/A/Helpers/Y.app"},
        {"/Applications/UPPER.APP/Contents/MacOS/x", "/Applications/UPPER.APP"},
        {"/Applications/Main.app", std::nullopt},
        {"/Applications/Main.app/Resources/x", std::nullopt},
        {"/Applications/Contents/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [location, enclosing] : cases) {
        const auto found = enclosingApplication(location);
        EXPECT_EQ(found ? std::optional(found->string()) : std::nullopt, enclosing) << location;
    }
}

}  // namespace
}  // namespace lilanbao
