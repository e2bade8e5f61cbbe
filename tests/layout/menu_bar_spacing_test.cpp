// The status item spacing rule the program forecasts with, the values an application reads, and
// the record of the program's own change.
#include "layout/menu_bar_spacing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lilanbao {
namespace {

ScannedStatusItem item(double x, double width, StatusItemSpacing with = {}, bool counted = true, bool relaunched = true)
{
    return {{x, 0, width, 24}, with, counted, relaunched};
}

// A 1512-point display with a 190-point camera housing, whose right edge (851) is where the room
// begins: the program's item of 24 points and sixteen icons of 48 at the defaults, edge to edge
// from 1504, as the virtual Mac lays them out. 653 points hold the program's item and 13 icons.
std::vector<ScannedStatusItem> sixteenIcons(bool programRelaunched = false)
{
    std::vector<ScannedStatusItem> items{item(1480, 24, {}, false, programRelaunched)};
    for (int n = 0; n < 16; ++n)
        items.push_back(item(1480 - 48.0 * (n + 1), 48));
    return items;
}

TEST(menu_bar_spacing, forecasts_follow_the_room_each_item_takes)
{
    const StatusItemSpacing twelveAndFour{12, 4};
    // Three items of 8, 24 and 48 points of content laid out with spacing 12 and padding 4: rooms
    // of 20, 36 and 60, frames 8 narrower and centred in them. The room begins at 1400.
    const std::vector<ScannedStatusItem> narrowFrames{item(1488, 12, twelveAndFour), item(1452, 28, twelveAndFour),
                                                      item(1392, 52, twelveAndFour)};
    auto someRelaunched = sixteenIcons();
    for (std::size_t i = 8; i < someRelaunched.size(); ++i)
        someRelaunched[i].relaunched = false;  // the nine leftmost icons' applications are not
    const struct {
        const char* what;
        std::vector<ScannedStatusItem> items;
        double roomStart;
        StatusItemSpacing chosen;
        SpacingForecast expected;
    } cases[] = {
        {"the defaults change nothing", sixteenIcons(), 851, {}, {16, 13, 13, 13}},
        // 40 points an icon: 629 / 40 after the relaunch, 637 / 40 once the program's item is 16.
        {"compact", sixteenIcons(), 851, compactSpacing, {16, 13, 15, 15}},
        {"tighter: 36 an icon", sixteenIcons(), 851, tighterSpacing, {16, 13, 16, 16}},
        {"only the relaunched take the new room at once", someRelaunched, 851, tighterSpacing, {16, 13, 14, 16}},
        {"wider than the default", sixteenIcons(), 851, {24, 24}, {16, 13, 11, 11}},
        {"frames narrower than their rooms", narrowFrames, 1400, {}, {3, 2, 2, 2}},
        {"the same items tighter", narrowFrames, 1400, tighterSpacing, {3, 2, 3, 3}},
        {"an item exactly where the room begins is on screen", narrowFrames, 1392, twelveAndFour, {3, 3, 3, 3}},
        {"front menus reaching past the housing", sixteenIcons(), 1190, tighterSpacing, {16, 6, 8, 8}},
        {"no items", {}, 851, tighterSpacing, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forecastSpacing(c.items, c.roomStart, c.chosen), c.expected) << c.what;

    // Only icons set to 显示 are counted, but every item takes its room.
    auto uncounted = sixteenIcons();
    uncounted[1].counted = false;
    EXPECT_EQ(forecastSpacing(uncounted, 851, {}), (SpacingForecast{15, 12, 12, 12}));
    // The scan's order does not matter: the frames tell it.
    auto shuffled = sixteenIcons();
    std::reverse(shuffled.begin(), shuffled.end());
    EXPECT_EQ(forecastSpacing(shuffled, 851, compactSpacing), (SpacingForecast{16, 13, 15, 15}));
}

TEST(menu_bar_spacing, an_item_is_never_narrower_than_a_point)
{
    const StatusItemSpacing none{0, 0};
    EXPECT_EQ(none.roomWidth(StatusItemSpacing{}.contentOf(10)), 1);
    EXPECT_EQ(none.frameWidth(StatusItemSpacing{}.contentOf(10)), 1);
    EXPECT_EQ(StatusItemSpacing{}.roomWidth(StatusItemSpacing{}.contentOf(10)), 10) << "at the defaults every width is kept";
    EXPECT_EQ((StatusItemSpacing{8, 20}).frameWidth(20), 28) << "the frame is never wider than the room";
}

TEST(menu_bar_spacing, applications_read_numbers_within_the_range_and_the_default_otherwise)
{
    const struct {
        std::optional<PreferenceValue> value;
        double read;
    } cases[] = {
        {std::nullopt, 16},      {std::int64_t{8}, 8},          {6.5, 6.5},
        {std::string("6"), 6},   {std::string("6 points"), 16}, {true, 16},
        {PreferenceData{8}, 16}, {std::int64_t{0}, 0},          {std::int64_t{32}, 32},
        {std::int64_t{33}, 16},  {std::int64_t{-1}, 16},        {std::nan(""), 16},
    };
    for (const auto& c : cases) {
        const SpacingPreferences preferences{c.value, c.value};
        EXPECT_EQ(preferences.effective(), (StatusItemSpacing{c.read, c.read}));
    }
    EXPECT_EQ(SpacingPreferences::of(compactSpacing), (SpacingPreferences{std::int64_t{8}, std::int64_t{8}}))
        << "whole numbers as integers";
    EXPECT_EQ(SpacingPreferences::of({6.5, 6.5}).spacing, PreferenceValue(6.5));
}

TEST(menu_bar_spacing, the_record_keeps_every_kind_of_value_and_refuses_what_is_not_one)
{
    const SpacingRecord records[] = {
        {{}, SpacingPreferences::of(compactSpacing), false, {}},
        {{std::int64_t{6}, std::string("6")}, {}, true, {}},
        {{6.5, true}, SpacingPreferences::of(tighterSpacing), false, {"/Applications/A.app", "/Applications/应用 B.app"}},
        {{PreferenceData{0, 255, 7}, std::nullopt}, {}, true, {}},
    };
    for (const SpacingRecord& record : records) {
        const auto decoded = decodeSpacingRecord(encodeSpacingRecord(record));
        ASSERT_TRUE(decoded) << encodeSpacingRecord(record);
        EXPECT_EQ(*decoded, record) << encodeSpacingRecord(record);
    }
    const std::string valid = encodeSpacingRecord(records[2]);
    const std::string refused[] = {
        "",
        "not json",
        "[]",
        R"({"before": {"NSStatusItemSpacing": null}, "written": {"NSStatusItemSpacing": null, "NSStatusItemSelectionPadding": null}, "finished": true, "reopen": []})",
        R"({"before": {"NSStatusItemSpacing": null, "NSStatusItemSelectionPadding": null}, "written": {"NSStatusItemSpacing": [1], "NSStatusItemSelectionPadding": null}, "finished": true, "reopen": []})",
        R"({"before": {"NSStatusItemSpacing": {"data": [256]}, "NSStatusItemSelectionPadding": null}, "written": {"NSStatusItemSpacing": null, "NSStatusItemSelectionPadding": null}, "finished": true, "reopen": []})",
        R"({"before": {"NSStatusItemSpacing": 18446744073709551615, "NSStatusItemSelectionPadding": null}, "written": {"NSStatusItemSpacing": null, "NSStatusItemSelectionPadding": null}, "finished": true, "reopen": []})",
        R"({"before": {"NSStatusItemSpacing": null, "NSStatusItemSelectionPadding": null}, "written": {"NSStatusItemSpacing": null, "NSStatusItemSelectionPadding": null}, "finished": "yes", "reopen": []})",
        R"({"before": {"NSStatusItemSpacing": null, "NSStatusItemSelectionPadding": null}, "written": {"NSStatusItemSpacing": null, "NSStatusItemSelectionPadding": null}, "finished": true, "reopen": [1]})",
        R"({"before": {"NSStatusItemSpacing": null, "NSStatusItemSelectionPadding": null}, "written": {"NSStatusItemSpacing": null, "NSStatusItemSelectionPadding": null}, "finished": true})",
        valid.substr(0, valid.size() / 2),
        std::string(100, '[') + std::string(100, ']'),
        valid + std::string(maximumSpacingRecordBytes, ' '),
    };
    for (const std::string& text : refused)
        EXPECT_FALSE(decodeSpacingRecord(text)) << text.substr(0, 200);
}

}  // namespace
}  // namespace lilanbao
