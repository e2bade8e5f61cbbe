/*
 * Predicts how many menu bar items stay on screen when their spacing and padding change, and turns
 * a record of those two preferences into JSON and back. The forecast strips the padding from each
 * scanned frame to get the item's content width, then lays the same contents out from one right
 * edge under three sets of spacings and counts the items that fit. Preferences may hold values of
 * other kinds than numbers, so calculations go through `effective()`, while the record keeps each
 * value as it was found. Decoding is all or nothing: one bad field and no record comes back.
 */
#include "layout/menu_bar_spacing.h"

#include "settings/json_bounds.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace lilanbao {
namespace {

using Json = nlohmann::json;

// Frames are doubles from the accessibility frames; an item standing exactly where the room
// begins is on screen.
constexpr double tolerance = 1.0 / 32;

// A number as an application reads it (`integerForKey:`/`doubleForKey:`): numbers and text that is
// one; absent for anything else.
std::optional<double> number(const std::optional<PreferenceValue>& value)
{
    if (!value)
        return std::nullopt;
    if (const auto* integer = std::get_if<std::int64_t>(&*value))
        return static_cast<double>(*integer);
    if (const auto* real = std::get_if<double>(&*value))
        return *real;
    if (const auto* text = std::get_if<std::string>(&*value)) {
        double parsed = 0;
        const char* end = text->data() + text->size();
        // The whole text must be the number: "12" gives 12, while "12px", " 12" and an empty text
        // give nothing.
        if (const auto [stop, error] = std::from_chars(text->data(), end, parsed); error == std::errc() && stop == end)
            return parsed;
    }
    return std::nullopt;
}

// The comparisons include both limits; an absent, unreadable, non-finite or out-of-range value
// counts as the default, so the layout arithmetic never meets NaN or infinity.
double usable(const std::optional<PreferenceValue>& value)
{
    const auto read = number(value);
    return read && std::isfinite(*read) && *read >= StatusItemSpacing::lowest && *read <= StatusItemSpacing::highest
        ? *read
        : StatusItemSpacing::defaultValue;
}

// Keeps a whole value an integer preference: 6.0 is held as the integer 6, 6.5 stays a double.
PreferenceValue whole(double value)
{
    if (std::nearbyint(value) == value)
        return static_cast<std::int64_t>(value);
    return value;
}

// `shown` runs parallel to `items`, so both must be in the same order and of the same length.
std::size_t countOnScreen(const std::vector<ScannedStatusItem>& items, const std::vector<bool>& shown)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        count += items[i].counted && shown[i] ? 1u : 0u;
    return count;
}

Json valueJson(const std::optional<PreferenceValue>& value)
{
    if (!value)
        return nullptr;
    return std::visit(
        [](const auto& held) -> Json {
            using Held = std::decay_t<decltype(held)>;
            // Bytes go inside an object with the single key "data", so that reading can tell them
            // from the other kinds.
            if constexpr (std::is_same_v<Held, PreferenceData>)
                return Json{{"data", held}};
            else
                return held;
        },
        *value);
}

// Absent for a JSON value that is none of the kinds a preference holds; `known` tells null apart.
std::optional<PreferenceValue> valueOf(const Json& json, bool& known)
{
    known = true;
    if (json.is_null())
        return std::nullopt;
    if (json.is_boolean())
        return json.get<bool>();
    // Must come before the integer case, which also accepts unsigned numbers and would wrap one
    // above INT64_MAX to a negative value.
    if (json.is_number_unsigned() && json.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        known = false;
        return std::nullopt;
    }
    if (json.is_number_integer())
        return json.get<std::int64_t>();
    if (json.is_number_float())
        return json.get<double>();
    if (json.is_string())
        return json.get<std::string>();
    if (json.is_object() && json.size() == 1 && json.contains("data") && json["data"].is_array()) {
        PreferenceData bytes;
        for (const Json& byte : json["data"]) {
            // Parsed non-negative integers are unsigned, so this turns away negatives, fractions
            // and anything that is not a number, as well as values above 255.
            if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) {
                known = false;
                return std::nullopt;
            }
            bytes.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
        }
        return bytes;
    }
    known = false;
    return std::nullopt;
}

Json preferencesJson(const SpacingPreferences& preferences)
{
    return Json{{std::string(StatusItemSpacing::spacingKey), valueJson(preferences.spacing)},
                {std::string(StatusItemSpacing::paddingKey), valueJson(preferences.padding)}};
}

// Both keys must be there, since writing puts null for an absent preference; a missing key means a
// damaged record. On failure `into` may be half filled and must be dropped.
bool readPreferences(const Json& json, SpacingPreferences& into)
{
    if (!json.is_object())
        return false;
    for (const auto& [key, slot] :
         {std::pair{StatusItemSpacing::spacingKey, &into.spacing}, {StatusItemSpacing::paddingKey, &into.padding}}) {
        const auto found = json.find(std::string(key));
        if (found == json.end())
            return false;
        bool known = false;
        *slot = valueOf(*found, known);
        if (!known)
            return false;
    }
    return true;
}

}  // namespace

// The width an item takes up in the row, at least 1. Content 20 with spacing 10 takes 30.
double StatusItemSpacing::roomWidth(double content) const
{
    return std::max(1.0, content + spacing);
}

// Padding counts only up to the spacing, so a frame is never wider than its room. Content 20 with
// spacing 10 and padding 6 gives a frame of 26 in a room of 30.
double StatusItemSpacing::frameWidth(double content) const
{
    return std::max(1.0, content + std::min(padding, spacing));
}

// Reverses `frameWidth` as long as its minimum of 1 did not apply; the values must be those the
// frame was drawn with.
double StatusItemSpacing::contentOf(double frameWidth) const
{
    return frameWidth - std::min(padding, spacing);
}

StatusItemSpacing SpacingPreferences::effective() const
{
    return {usable(spacing), usable(padding)};
}

SpacingPreferences SpacingPreferences::of(StatusItemSpacing values)
{
    return {whole(values.spacing), whole(values.padding)};
}

// Walks leftwards from `rightEdge`, one room per item, with the frame centred in its room. With
// the edge at 100, a room of 30 and a frame of 26, the frame starts at 72 and the next room ends
// at 70; the item is shown if `roomStart` is at most 72 plus the tolerance. Both vectors must be
// ordered right to left and match by index.
std::vector<bool> onScreenRightToLeft(const std::vector<double>& contents, const std::vector<StatusItemSpacing>& spacings, double rightEdge,
                                      double roomStart)
{
    std::vector<bool> shown;
    double right = rightEdge;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const double room = spacings[i].roomWidth(contents[i]);
        const double frame = spacings[i].frameWidth(contents[i]);
        shown.push_back(right - room + (room - frame) / 2 >= roomStart - tolerance);
        right -= room;
    }
    return shown;
}

SpacingForecast forecastSpacing(const std::vector<ScannedStatusItem>& scanned, double roomStart, StatusItemSpacing chosen)
{
    std::vector<ScannedStatusItem> items = scanned;
    // The layout starts at the right, so the rightmost item comes first; items at the same x keep
    // their scanned order.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.frame.x > b.frame.x; });
    SpacingForecast forecast;
    if (items.empty())
        return forecast;
    std::vector<double> contents;
    double rightEdge = -std::numeric_limits<double>::infinity();
    for (const ScannedStatusItem& item : items) {
        const double content = item.launchedWith.contentOf(item.frame.width);
        contents.push_back(content);
        const double room = item.launchedWith.roomWidth(content);
        // Half of the gap between room and frame lies to the right of the frame: a frame ending at
        // 98 in a room 4 wider puts the edge at 100.
        rightEdge = std::max(rightEdge, item.frame.maxX() + (room - item.frame.width) / 2);
    }
    // The three layouts share contents and right edge and differ only in whose spacing is
    // replaced: nobody's, that of the items marked `relaunched`, or everyone's.
    std::vector<StatusItemSpacing> now, relaunched, all(items.size(), chosen);
    for (const ScannedStatusItem& item : items) {
        now.push_back(item.launchedWith);
        relaunched.push_back(item.relaunched ? chosen : item.launchedWith);
        forecast.counted += item.counted ? 1u : 0u;
    }
    forecast.now = countOnScreen(items, onScreenRightToLeft(contents, now, rightEdge, roomStart));
    forecast.afterRelaunch = countOnScreen(items, onScreenRightToLeft(contents, relaunched, rightEdge, roomStart));
    forecast.afterLogIn = countOnScreen(items, onScreenRightToLeft(contents, all, rightEdge, roomStart));
    return forecast;
}

std::string encodeSpacingRecord(const SpacingRecord& record)
{
    Json json{{"before", preferencesJson(record.before)},
              {"written", preferencesJson(record.written)},
              {"finished", record.finished},
              {"reopen", record.reopen}};
    // Text that is not valid UTF-8 gets replacement characters; the default handler would throw.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<SpacingRecord> decodeSpacingRecord(std::string_view text)
{
    // Checked before parsing, so text outside the bounds never reaches the parser.
    if (!withinJsonBounds(text, maximumSpacingRecordBytes, 8))
        return std::nullopt;
    // Parsing without exceptions yields a discarded value for malformed text, which the object
    // check below turns away. That check must also precede `value()`, which throws on anything but
    // an object.
    const Json json = Json::parse(text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    SpacingRecord record;
    const auto finished = json.find("finished");
    const auto reopen = json.find("reopen");
    // A missing "before" or "written" becomes null here, which `readPreferences` refuses because
    // it is no object.
    if (!readPreferences(json.value("before", Json()), record.before) || !readPreferences(json.value("written", Json()), record.written)
        || finished == json.end() || !finished->is_boolean() || reopen == json.end() || !reopen->is_array())
        return std::nullopt;
    record.finished = finished->get<bool>();
    for (const Json& path : *reopen) {
        if (!path.is_string())
            return std::nullopt;
        record.reopen.push_back(path.get<std::string>());
    }
    return record;
}

}  // namespace lilanbao
