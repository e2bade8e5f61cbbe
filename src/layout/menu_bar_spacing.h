#pragma once

#include "platform/geometry.h"
#include "platform/preferences.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao {

// The menu bar's status item spacing: two per-host global preferences that every application
// reads when it starts, and lays out its status items with until it quits. All in points.
//
// The layout rule, as applications follow it: an item takes the room of its content plus the
// spacing; its frame (its highlight, what a click hits and accessibility reports) is its content
// plus the padding, never more than the room, centred in it; neither is under a point. Items are
// laid out from the right edge of the bar leftwards, and one whose frame starts left of where the
// room for status items begins (the camera housing's right edge, or the front application's menus
// where they reach further) is not on screen.
struct StatusItemSpacing {
    static constexpr std::string_view spacingKey = "NSStatusItemSpacing";
    static constexpr std::string_view paddingKey = "NSStatusItemSelectionPadding";
    // What an application uses without the keys, and for a value that is not a number from
    // `lowest` to `highest`.
    static constexpr double defaultValue = 16;
    static constexpr double lowest = 0;
    static constexpr double highest = 32;

    double spacing = defaultValue;
    double padding = defaultValue;

    double roomWidth(double content) const;
    double frameWidth(double content) const;
    // The content of an item whose frame is `frameWidth` wide laid out with these values.
    double contentOf(double frameWidth) const;
    friend bool operator==(const StatusItemSpacing&, const StatusItemSpacing&) = default;
};

// What the sheet offers: the system's default (the keys removed), two steps tighter, and any whole
// value between `narrowestSpacing` and the default on the slider, with the padding equal to the
// spacing.
inline constexpr StatusItemSpacing compactSpacing{8, 8};
inline constexpr StatusItemSpacing tighterSpacing{4, 4};
inline constexpr double narrowestSpacing = 2;

// The two keys as they stand in the domain: absent where not set.
struct SpacingPreferences {
    std::optional<PreferenceValue> spacing;
    std::optional<PreferenceValue> padding;
    bool unset() const { return !spacing && !padding; }
    // What an application starting with these reads.
    StatusItemSpacing effective() const;
    // Both keys written as whole or fractional numbers, as the sheet writes them.
    static SpacingPreferences of(StatusItemSpacing values);
    friend bool operator==(const SpacingPreferences&, const SpacingPreferences&) = default;
};

// One status item as the last scan saw it: its frame, the values its application read when it
// started, whether it is an icon set to 显示 (those are what the count is about), and whether its
// application takes a new value when the change is applied (it is relaunched then; the others
// take it at the next log in).
struct ScannedStatusItem {
    Rect frame;
    StatusItemSpacing launchedWith;
    bool counted = false;
    bool relaunched = false;
};

// How many of the counted icons are on screen: as they stand, once the applications that are
// relaunched have the chosen values, and once every application has them (after the next log in).
struct SpacingForecast {
    std::size_t counted = 0;
    std::size_t now = 0;
    std::size_t afterRelaunch = 0;
    std::size_t afterLogIn = 0;
    friend bool operator==(const SpacingForecast&, const SpacingForecast&) = default;
};

// Lays the scanned items out again from the bar's right edge (where the rightmost item's room
// ends now) with the chosen values, in the order they stand. `roomStart` is where the room for
// status items begins, in the same space as the frames.
SpacingForecast forecastSpacing(const std::vector<ScannedStatusItem>& items, double roomStart, StatusItemSpacing chosen);

// Which items are on screen when each is laid out with its own values, in the order given (right
// to left), from `rightEdge`.
std::vector<bool> onScreenRightToLeft(const std::vector<double>& contents, const std::vector<StatusItemSpacing>& spacings, double rightEdge,
                                      double roomStart);

// The record of this program's change to the two keys, kept in its data folder while the change
// stands (never exported: it belongs to this computer). It is written before the keys are, so a
// start after a crash still knows what was there before and what it wrote; `finished` is false
// from the moment a change begins until the keys are written and every application it quit to
// relaunch is open again, and `reopen` lists those not yet open again (their bundle paths).
struct SpacingRecord {
    SpacingPreferences before;  // before this program's first change
    SpacingPreferences written;
    bool finished = false;
    std::vector<std::string> reopen;
    friend bool operator==(const SpacingRecord&, const SpacingRecord&) = default;
};

inline constexpr std::string_view spacingRecordFileName = "menu-bar-spacing.json";
// A record is a few hundred bytes; a larger file is not one.
inline constexpr std::size_t maximumSpacingRecordBytes = 1024 * 1024;
std::string encodeSpacingRecord(const SpacingRecord& record);
// Absent when the text is not a record.
std::optional<SpacingRecord> decodeSpacingRecord(std::string_view json);

}  // namespace lilanbao
