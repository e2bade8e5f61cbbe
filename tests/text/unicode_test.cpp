/*
 * Checks text comparison, substring search and UUID creation against small tables of inputs and
 * expected results. Several pairs spell é both as e plus U+0301 and as U+00E9, so comparing raw
 * bytes would fail. Orders are reduced to a sign first, because only the direction matters.
 */
#include "text/unicode.h"
#include "text/uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace lilanbao::text {
namespace {

int sign(int value)
{
    // Gives 1, 0 or -1: 5 becomes 1 - 0, and -3 becomes 0 - 1.
    return (value > 0) - (value < 0);
}

TEST(text, canonical_composition_and_scalar_order)
{
    EXPECT_EQ(canonicalComposition("e\xCC\x81"), "\xC3\xA9");
    EXPECT_EQ(canonicalComposition("plain"), "plain");
    const std::vector<std::tuple<std::string, std::string, int>> cases = {
        {"a", "b", -1},        {"B", "a", -1},        {"e\xCC\x81", "\xC3\xA9", 0},
        {"e\xCC\x81", "f", 1}, {"z", "\xC3\xA9", -1}, {"\xF0\x9F\x98\x80", "\xEF\xBD\x81", 1},  // U+1F600 after U+FF41
        {"ab", "a", 1},
    };
    for (const auto& [a, b, expected] : cases) {
        EXPECT_EQ(sign(compareScalars(a, b)), expected) << a << " vs " << b;
        // The keys must sort bytewise just as compareScalars does. U+1F600 starts with byte F0 and
        // U+FF41 with EF, so it comes later; UTF-16 units would put its D83D first.
        EXPECT_EQ(sign(scalarOrderKey(a).compare(scalarOrderKey(b))), expected) << a << " vs " << b;
    }
}

TEST(text, localized_standard_compare_is_numeric_and_case_insensitive)
{
    const std::vector<std::tuple<std::string, std::string, int>> cases = {
        {"Item 2", "item 10", -1}, {"file9", "file10", -1}, {"abc", "ABC", 0}, {"apple", "Banana", -1}, {"e\xCC\x81", "\xC3\xA9", 0},
    };
    for (const auto& [a, b, expected] : cases)
        EXPECT_EQ(sign(localizedStandardCompare(a, b)), expected) << a << " vs " << b;
}

TEST(text, localized_case_insensitive_contains)
{
    EXPECT_TRUE(localizedCaseInsensitiveContains("Dropbox Helper", "drop"));
    EXPECT_TRUE(localizedCaseInsensitiveContains("微信 WeChat", "wechat"));
    EXPECT_TRUE(localizedCaseInsensitiveContains("Cafe\xCC\x81", "caf\xC3\x89"));
    EXPECT_TRUE(localizedCaseInsensitiveContains("anything", ""));
    EXPECT_FALSE(localizedCaseInsensitiveContains("微信", "QQ"));
}

TEST(text, uuids_are_upper_case_version_4_and_distinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = newUUID();
        // The third group starts with the version digit 4, the fourth with the variant digit 8, 9,
        // A or B.
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"))) << id;
        seen.insert(id);
    }
    // The set drops duplicates, so 100 entries mean no repeat.
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace lilanbao::text
