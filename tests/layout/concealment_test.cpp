/*
 * Checks which bundles are kept off the menu bar. hiddenBundles works from the settings alone and
 * gives the bundles whose position is 隐藏, while concealedBundles gives those plus the collected
 * (收纳) ones, depending on the current items, the revealing flag and one temporarily allowed
 * bundle. Both answers are sets, so order plays no part.
 */
#include "layout/concealment.h"
#include "support/items.h"

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::placeholder;
using testing::scanned;
using testing::settingsWith;
using Bundles = std::set<std::string>;

TEST(hidden_bundles, manageable_unexcluded_hidden_entries_and_owned_bundles)
{
    // Exclusion drops com.y, its collected position drops com.z, and canManage refuses the clock
    // and com.lilanbao.app. com.main.helper has no entry and follows its hidden owner, while
    // com.other.helper stays out because its owner com.z is collected.
    Settings settings = settingsWith({
        {"com.x", "隐藏"},
        {"com.y", "隐藏"},
        {"com.z", "收纳"},
        {"com.apple.menuextra.clock", "隐藏"},
        {"com.lilanbao.app", "隐藏"},
        {"com.legacy|a|0", "隐藏"},
        {"com.main", "隐藏"},
    });
    settings.profiles[0].excludedBundles = Bundles{"com.y"};
    settings.addedAppOwners = {{"com.main.helper", "com.main"}, {"com.other.helper", "com.z"}};
    EXPECT_EQ(hiddenBundles(settings), (Bundles{"com.x", "com.legacy", "com.main", "com.main.helper"}))
        << "a legacy item key hides its application, as the list shows it";
    EXPECT_EQ(hiddenBundles(settingsWith({{"com.legacy|a|0", "隐藏"}, {"com.legacy", "显示"}})), Bundles{})
        << "the application's own entry wins";
    // Cutting the item key down to its bundle does not get around canManage: com.apple.x is
    // refused as a system bundle, and "|a|0" leaves an empty bundle.
    EXPECT_EQ(hiddenBundles(settingsWith({{"com.apple.x|a|0", "隐藏"}, {"|a|0", "隐藏"}})), Bundles{});
    EXPECT_EQ(hiddenBundles(settingsWith({{"com.a", "显示"}})), Bundles{});
}

TEST(concealed_bundles, collected_items_reveal_and_temporary_allowance)
{
    // com.h and com.hidden.t have no item below and are still concealed, so a hidden position
    // needs no icon. pid:12 is collected and scanned but never expected, since canManage refuses
    // process keys.
    Settings settings = settingsWith(
        {{"com.h", "隐藏"}, {"com.c", "收纳"}, {"com.t", "收纳"}, {"com.s", "显示"}, {"pid:12", "收纳"}, {"com.hidden.t", "隐藏"}});
    const std::vector<BarItemPtr> items = {scanned("com.c"), placeholder("com.t"), scanned("com.s"), scanned("pid:12")};

    struct Case {
        const char* name;
        bool revealing;
        std::optional<std::string> allowed;
        Bundles expected;
    };
    const std::vector<Case> cases = {
        {"collected and hidden", false, std::nullopt, {"com.h", "com.hidden.t", "com.c", "com.t"}},
        {"revealing leaves only hidden", true, std::nullopt, {"com.h", "com.hidden.t"}},
        {"temporarily allowed collected application", false, "com.t", {"com.h", "com.hidden.t", "com.c"}},
        {"temporary allowance does not reveal a hidden application", false, "com.hidden.t", {"com.h", "com.hidden.t", "com.c", "com.t"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(concealedBundles(settings, items, c.revealing, c.allowed), c.expected) << c.name;
}

TEST(concealed_bundles, added_applications_wait_for_their_first_icon)
{
    Settings settings = settingsWith({{"com.added", "收纳"}, {"com.main", "收纳"}});
    // The last field holds the bundles already observed with an icon. No items are passed below,
    // so this field alone decides which collected bundles are concealed.
    settings.addedApplications = std::map<std::string, AddedApplication>{
        {"com.added", {"Added", std::nullopt, {}}},
        {"com.main", {"Main", std::nullopt, {"com.main", "com.main.helper"}}},
    };
    settings.addedAppOwners = {{"com.main.helper", "com.main"}, {"com.main.agent", "com.main"}};

    // com.added has never shown an icon; com.main and its helper have; the agent has not.
    EXPECT_EQ(concealedBundles(settings, {}, false, std::nullopt), (Bundles{"com.main", "com.main.helper"}));

    settings.addedApplications->at("com.added").observedBundleIDs.insert("com.added");
    EXPECT_EQ(concealedBundles(settings, {}, false, std::nullopt), (Bundles{"com.added", "com.main", "com.main.helper"}));
    // The allowance covers the named bundle and not its owned helpers: com.main drops out,
    // com.main.helper stays.
    EXPECT_EQ(concealedBundles(settings, {}, false, std::string("com.main")), (Bundles{"com.added", "com.main.helper"}));
}

}  // namespace
}  // namespace lilanbao
