/*
 * Tests the lookup that turns a bundle or item into its position, and the rule for which bundles
 * may be managed. section works on the active profile: exclusion comes before any entry, then the
 * bundle's own entry counts, and legacy item keys or an owning application can stand in when it is
 * missing, with 显示 as the last resort. setSection writes the bundle entry that this lookup
 * prefers. canManage is separate and judges the identifier alone.
 */
#include "layout/manageable.h"
#include "layout/positions.h"
#include "support/items.h"

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::scanned;
using testing::settingsWith;

TEST(bar_item, keys_of_the_three_kinds)
{
    EXPECT_EQ(BarItem::scannedKey("com.a", "Clock", 0), "com.a|Clock|0");
    EXPECT_EQ(BarItem::scannedKey("com.a", "Clock", 1), "com.a|Clock|1");
    // The title is not escaped, so a key may hold more than two bars. Only the part before the
    // first bar can be read back reliably as the owner.
    EXPECT_EQ(BarItem::scannedKey(BarItem::pidOwnerKey(812), "x|y", 0), "pid:812|x|y|0");
    EXPECT_EQ(BarItem::placeholderKey("com.a"), "com.a|saved|0");
    EXPECT_EQ(BarItem::pendingKey("com.b"), "com.b|pending|0");
}

TEST(positions, active_profile_is_the_first_matching_id_else_the_first)
{
    Settings settings = settingsWith({{"com.a", "收纳"}});
    // Copied from the first profile and changed in id and position, so the value read shows which
    // profile was used.
    Profile second = settings.profiles[0];
    second.id = "P2";
    second.sections = {{"com.a", "隐藏"}};
    settings.profiles.push_back(second);

    settings.activeID = "P2";
    EXPECT_EQ(activeIndex(settings), 1u);
    EXPECT_EQ(section(settings, "com.a"), "隐藏");
    // An unknown id is no error: the lookup falls back to index 0.
    settings.activeID = "nobody";
    EXPECT_EQ(activeIndex(settings), 0u);
    EXPECT_EQ(section(settings, "com.a"), "收纳");
}

TEST(positions, lookup_steps)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> sections;
        std::map<std::string, std::string> owners;
        std::string bundle;
        std::optional<std::string_view> itemKey;
        std::string expected;
    };
    // Legacy keys match on the bundle plus the bar, so com.x|a|0 speaks for all of com.x while
    // com.xy|a|0 does not. If such keys disagree, 收纳 beats 隐藏. Unknown text such as 奇怪 is passed
    // through, so callers cannot count on getting one of the known positions.
    const std::vector<Case> cases = {
        {"no entry reads shown", {}, {}, "com.x", std::nullopt, "显示"},
        {"bundle entry wins over item key", {{"com.x", "隐藏"}, {"com.x|a|0", "收纳"}}, {}, "com.x", "com.x|a|0", "隐藏"},
        {"legacy value through the bundle entry", {{"com.x", "常驻收纳"}}, {}, "com.x", std::nullopt, "收纳"},
        {"legacy item key of another item collects the application", {{"com.x|a|0", "常驻收纳"}}, {}, "com.x", "com.x|b|0", "收纳"},
        {"own legacy item key", {{"com.x|a|0", "隐藏"}}, {}, "com.x", "com.x|a|0", "隐藏"},
        {"another item's legacy hidden key hides the application", {{"com.x|a|0", "隐藏"}}, {}, "com.x", "com.x|b|0", "隐藏"},
        {"a legacy collected key wins over a legacy hidden one",
         {{"com.x|a|0", "隐藏"}, {"com.x|b|0", "收纳"}},
         {},
         "com.x",
         std::nullopt,
         "收纳"},
        {"prefix must end at the bar", {{"com.xy|a|0", "收纳"}}, {}, "com.x", std::nullopt, "显示"},
        {"owner's position when no own entry", {{"com.main", "隐藏"}}, {{"com.helper", "com.main"}}, "com.helper", std::nullopt, "隐藏"},
        {"own entry before owner's",
         {{"com.main", "隐藏"}, {"com.helper", "收纳"}},
         {{"com.helper", "com.main"}},
         "com.helper",
         std::nullopt,
         "收纳"},
        {"owner's legacy value", {{"com.main", "常驻收纳"}}, {{"com.helper", "com.main"}}, "com.helper", std::nullopt, "收纳"},
        {"foreign stored text is returned unchanged", {{"com.x", "奇怪"}}, {}, "com.x", std::nullopt, "奇怪"},
    };
    for (const Case& c : cases) {
        Settings settings = settingsWith(c.sections);
        settings.addedAppOwners = c.owners;
        EXPECT_EQ(section(settings, c.bundle, c.itemKey), c.expected) << c.name;
    }
}

TEST(positions, exclusion_reads_shown_directly_or_through_the_owner)
{
    Settings settings = settingsWith({{"com.x", "收纳"}, {"com.main", "隐藏"}, {"com.helper", "收纳"}});
    EXPECT_FALSE(isExcluded(settings, "com.x"));
    // An empty set and an absent one behave alike: nothing is excluded.
    settings.profiles[0].excludedBundles = std::set<std::string>{};
    EXPECT_FALSE(isExcluded(settings, "com.x"));
    EXPECT_EQ(section(settings, "com.x"), "收纳");

    settings.profiles[0].excludedBundles = std::set<std::string>{"com.x", "com.main"};
    // com.helper is not in the excluded set and has its own entry 收纳, but its owner com.main is
    // excluded, and that overrides the entry.
    settings.addedAppOwners = {{"com.helper", "com.main"}};
    EXPECT_TRUE(isExcluded(settings, "com.x"));
    EXPECT_EQ(section(settings, "com.x"), "显示");
    EXPECT_TRUE(isExcluded(settings, "com.helper"));
    EXPECT_EQ(section(settings, "com.helper"), "显示");
}

TEST(positions, set_section_applies_to_every_item_of_the_application)
{
    // Starts with a legacy key that hides item b, to show that the new bundle entry overrules it.
    Settings settings = settingsWith({{"com.x|b|0", "隐藏"}});
    const auto a = scanned("com.x", "a"), b = scanned("com.x", "b"), c = scanned("com.x", "c");
    setSection(settings, "收纳", *a);
    EXPECT_EQ(settings.profiles[0].sections.at("com.x"), "收纳");
    for (const auto& item : {a, b, c})
        EXPECT_EQ(section(settings, *item), "收纳") << item->key;
    // The legacy key is left in place beside the new com.x entry; it no longer counts because the
    // bundle entry is looked up first.
    EXPECT_EQ(settings.profiles[0].sections.size(), 2u);
}

TEST(manageable, rule)
{
    // The system prefix includes its final dot, so com.apple and com.applesauce.x stay manageable.
    // Process keys and item keys are refused because they are not bundle identifiers.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"com.vendor.app", true},   {"", false},       {"com.lilanbao.app", false}, {"com.apple.controlcenter", false}, {"com.apple", true},
        {"com.applesauce.x", true}, {"pid:42", false}, {"com.a|x|0", false},
    };
    for (const auto& [bundle, manageable] : cases)
        EXPECT_EQ(canManage(bundle), manageable) << bundle;
    // A given own identifier replaces the built-in one, which makes com.lilanbao.app an ordinary
    // application here.
    EXPECT_TRUE(canManage("com.lilanbao.app", "com.other.self"));
    EXPECT_FALSE(canManage("com.other.self", "com.other.self"));
    EXPECT_FALSE(canManage("com.lilanbao.app", "")) << "an empty own identifier falls back to the built-in one";
}

}  // namespace
}  // namespace lilanbao
