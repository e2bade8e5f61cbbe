/*
 * Works out the next tracked-application list from the current one and writes nothing itself. Both
 * make() overloads and both change checks end in planInPlace(), which edits the decoded list
 * directly and records in a MenuBarSwitchPlan what it did. make() then encodes the edited list
 * into `data`, while the checks skip encoding and report only `changed`. A decoder, shape or
 * encoder failure travels back as the PlistError alternative of the variant. Planning again over a
 * finished list finds nothing to do, which is what lets a caller confirm a write.
 */
#include "visibility/menu_bar_switch_plan.h"

#include "plist/plist_codec.h"

#include <algorithm>
#include <utility>

namespace lilanbao {

namespace {

constexpr std::string_view isAllowedKey = "isAllowed";
constexpr std::string_view menuItemLocationsKey = "menuItemLocations";

// Appends `location` unless an equal dictionary is already there; true when it appended.
bool appendUnlessPresent(PlistArray& locations, PlistValue location)
{
    // Whole values are compared, so a second run over the same list appends nothing and leaves
    // `changed` false.
    const bool present = std::any_of(locations.begin(), locations.end(), [&](const PlistValue& existing) { return existing == location; });
    if (!present)
        locations.push_back(std::move(location));
    return !present;
}

}  // namespace

// Every level is checked for presence and type, so a location of another shape yields nothing
// instead of failing the whole plan.
std::optional<std::string> MenuBarSwitchPlan::bundleID(const PlistValue& location)
{
    const PlistDictionary* dictionary = location.asDictionary();
    if (!dictionary)
        return std::nullopt;
    // Falls back to the outer dictionary when "location" is missing or not a dictionary:
    // {"location": {"bundle": {"_0": "a.b"}}} and {"bundle": {"_0": "a.b"}} both give "a.b".
    if (const PlistValue* inner = dictionary->find("location"); inner && inner->asDictionary())
        dictionary = inner->asDictionary();
    const PlistValue* bundle = dictionary->find("bundle");
    if (!bundle || !bundle->asDictionary())
        return std::nullopt;
    const PlistValue* identifier = bundle->asDictionary()->find("_0");
    if (!identifier || !identifier->asString())
        return std::nullopt;
    return *identifier->asString();
}

// bundleID() reads back exactly what this builds. The shape must also equal stored entries
// exactly, or appendUnlessPresent() would add a near-duplicate.
PlistValue MenuBarSwitchPlan::bundleLocation(const std::string& bundleID)
{
    return PlistValue::dictionary({{"bundle", PlistValue::dictionary({{"_0", PlistValue::string(bundleID)}})}});
}

// Has no "bundle" key, so bundleID() returns nothing for it and it never makes an entry govern an
// application. A changed URL is a different value: it is appended beside the old one, which stays.
PlistValue MenuBarSwitchPlan::executableLocation(const std::string& executableURL)
{
    return PlistValue::dictionary(
        {{"adhocBinary", PlistValue::dictionary({{"_0", PlistValue::dictionary({{"relative", PlistValue::string(executableURL)}})}})}});
}

namespace {

// The walk of make() over a decoded list, changing it in place; everything but `data`.
std::variant<MenuBarSwitchPlan, PlistError> planInPlace(PlistValue& root, const std::set<std::string>& requested,
                                                        const std::set<std::string>& owned,
                                                        const std::map<std::string, std::string>& liveExecutables,
                                                        const std::function<bool(std::string_view)>& canManage)
{
    PlistArray* list = root.asArray();
    // An odd count would leave the last identity without settings and make index + 1 run past the
    // end. An empty list passes and gives a plan that lists nothing.
    if (!list || list->size() % 2 != 0)
        return PlistError{std::string(MenuBarSwitchPlan::errorDomain), MenuBarSwitchPlan::malformedListCode, {}};

    MenuBarSwitchPlan plan;
    // Both journals start from `owned`. The first only grows, so it still names every switch that
    // might be off if the write is interrupted; releases are taken from the second alone.
    plan.journalBeforeWrite = owned;
    plan.journalAfterWrite = owned;
    // One application may have several pairs. Its journal entry may go only when none of them
    // is left off by this program, so releases are collected and applied after the walk.
    std::set<std::string> released;
    // Bundles with at least one pair whose switch stays off on this program's account.
    std::set<std::string> stillOff;

    for (std::size_t index = 0; index < list->size(); index += 2) {
        const std::optional<std::string> bundle = MenuBarSwitchPlan::bundleID((*list)[index]);
        // Without a predicate nothing is manageable.
        if (!bundle || !canManage || !canManage(*bundle))
            continue;
        // Changed in place: the entry keeps its position, its other keys and their order.
        PlistDictionary* settings = (*list)[index + 1].asDictionary();
        // A pair without a settings dictionary or a boolean switch is left untouched and stays out
        // of `listed`.
        if (!settings)
            continue;
        PlistValue* isAllowed = settings->find(isAllowedKey);
        if (!isAllowed || !isAllowed->asBoolean())
            continue;
        const bool allowed = *isAllowed->asBoolean();
        plan.listed.insert(*bundle);

        // A stored value that is not an array counts as no locations, and is replaced by a new
        // array if a location has to be added.
        const PlistValue* storedLocations = settings->find(menuItemLocationsKey);
        const PlistArray* locations = storedLocations ? storedLocations->asArray() : nullptr;

        // The requested names this entry governs, in ascending order (std::set orders UTF-8 text
        // by code point).
        std::set<std::string> governed;
        // An entry governs its own application even when its locations do not mention it.
        if (requested.contains(*bundle))
            governed.insert(*bundle);
        if (locations) {
            for (const PlistValue& location : *locations) {
                // If the entry of "a.host" has a location naming the requested "b.app", "b.app" is
                // governed here, yet the switch flipped and journaled below is that of "a.host".
                if (auto name = MenuBarSwitchPlan::bundleID(location); name && requested.contains(*name))
                    governed.insert(std::move(*name));
            }
        }

        if (!governed.empty()) {
            plan.handled.insert(governed.begin(), governed.end());
            // Copied only when something may be appended; otherwise L is the stored array as is.
            std::optional<PlistArray> updated;
            for (const std::string& name : governed) {
                const auto executable = liveExecutables.find(name);
                // A requested application that is not running still counts as handled and can
                // still be switched off; it just gains no locations.
                if (executable == liveExecutables.end())
                    continue;
                if (!updated)
                    updated = locations ? *locations : PlistArray{};
                // `|=` evaluates its right side every time. A short-circuiting `||` would skip the
                // second append once `changed` is true.
                plan.changed |= appendUnlessPresent(*updated, MenuBarSwitchPlan::bundleLocation(name));
                plan.changed |= appendUnlessPresent(*updated, MenuBarSwitchPlan::executableLocation(executable->second));
            }
            // `locations` may point at replaced storage after this call and must not be read
            // again.
            if (updated)
                settings->set(menuItemLocationsKey, PlistValue::array(std::move(*updated)));
            if (allowed) {
                plan.journalBeforeWrite.insert(*bundle);
                plan.journalAfterWrite.insert(*bundle);
                // set() may have appended to `settings`; look the switch up again.
                *settings->find(isAllowedKey) = PlistValue::boolean(false);
                plan.changed = true;
                stillOff.insert(*bundle);
            } else if (owned.contains(*bundle)) {
                // Already off and owned: nothing to flip, but the journal entry must survive a
                // release by another pair of the same application.
                stillOff.insert(*bundle);
            }
            // A switch the user turned off stays theirs: not flipped, not journaled.
        } else if (owned.contains(*bundle)) {
            // `isAllowed` is still valid, since set() runs only in the other branch. A switch that
            // is already on is released without counting as a change.
            if (!allowed) {
                *isAllowed = PlistValue::boolean(true);
                plan.changed = true;
            }
            released.insert(*bundle);
        }
    }
    // Take an owned "a.b" with two pairs, one off and governing a requested name, one governing
    // none. The second is switched on and releases "a.b", but the first put it in `stillOff`, so
    // the entry stays.
    for (const std::string& bundle : released)
        if (!stillOff.contains(bundle))
            plan.journalAfterWrite.erase(bundle);

    return plan;
}

// Decodes `data` and plans over it; the changed list stays in `root` for make() to write.
std::variant<MenuBarSwitchPlan, PlistError> decodeAndPlan(std::span<const std::uint8_t> data, PlistValue& root,
                                                          const std::set<std::string>& requested, const std::set<std::string>& owned,
                                                          const std::map<std::string, std::string>& liveExecutables,
                                                          const std::function<bool(std::string_view)>& canManage)
{
    PlistResult<PlistValue> decoded = decodePlist(data);
    // On a decoding error `root` keeps the value the caller gave it.
    if (auto* error = std::get_if<PlistError>(&decoded))
        return std::move(*error);
    root = std::move(std::get<PlistValue>(decoded));
    return planInPlace(root, requested, owned, liveExecutables, canManage);
}

}  // namespace

namespace {

// Encodes the planned value into the plan; `planned` keeps the value.
std::variant<MenuBarSwitchPlan, PlistError> encoded(std::variant<MenuBarSwitchPlan, PlistError> planned, PlistValue& root, PlistValue* keep)
{
    auto* plan = std::get_if<MenuBarSwitchPlan>(&planned);
    if (!plan)
        return planned;
    // Encoded even when nothing changed, so a successful make() always fills `data`.
    PlistResult<std::vector<std::uint8_t>> bytes = encodeBinaryPlist(root);
    if (auto* error = std::get_if<PlistError>(&bytes))
        return std::move(*error);
    plan->data = std::move(std::get<std::vector<std::uint8_t>>(bytes));
    // Moved out only after encoding has succeeded; on any error the caller's value is left alone.
    if (keep)
        *keep = std::move(root);
    return planned;
}

// Reduces a plan to its `changed` flag and passes an error through, so a caller can tell "nothing
// to change" from "could not be planned".
std::variant<bool, PlistError> changes(const std::variant<MenuBarSwitchPlan, PlistError>& planned)
{
    if (const auto* error = std::get_if<PlistError>(&planned))
        return *error;
    return std::get<MenuBarSwitchPlan>(planned).changed;
}

}  // namespace

std::variant<MenuBarSwitchPlan, PlistError>
MenuBarSwitchPlan::make(std::span<const std::uint8_t> data, const std::set<std::string>& requested, const std::set<std::string>& owned,
                        const std::map<std::string, std::string>& liveExecutables, const std::function<bool(std::string_view)>& canManage,
                        PlistValue* planned)
{
    // Lives here because planning edits it and encoding then reads that edited list.
    PlistValue root;
    auto plan = decodeAndPlan(data, root, requested, owned, liveExecutables, canManage);
    return encoded(std::move(plan), root, planned);
}

std::variant<MenuBarSwitchPlan, PlistError> MenuBarSwitchPlan::make(PlistValue decoded, const std::set<std::string>& requested,
                                                                    const std::set<std::string>& owned,
                                                                    const std::map<std::string, std::string>& liveExecutables,
                                                                    const std::function<bool(std::string_view)>& canManage,
                                                                    PlistValue* planned)
{
    auto plan = planInPlace(decoded, requested, owned, liveExecutables, canManage);
    return encoded(std::move(plan), decoded, planned);
}

std::variant<bool, PlistError> MenuBarSwitchPlan::wouldChange(std::span<const std::uint8_t> data, const std::set<std::string>& requested,
                                                              const std::set<std::string>& owned,
                                                              const std::map<std::string, std::string>& liveExecutables,
                                                              const std::function<bool(std::string_view)>& canManage)
{
    // A scratch value, dropped with its edits once the answer is known.
    PlistValue root;
    return changes(decodeAndPlan(data, root, requested, owned, liveExecutables, canManage));
}

std::variant<bool, PlistError> MenuBarSwitchPlan::wouldChangeInPlace(PlistValue& decoded, const std::set<std::string>& requested,
                                                                     const std::set<std::string>& owned,
                                                                     const std::map<std::string, std::string>& liveExecutables,
                                                                     const std::function<bool(std::string_view)>& canManage)
{
    // A malformed list is rejected before the walk begins, so on error `decoded` is still as it
    // was passed.
    return changes(planInPlace(decoded, requested, owned, liveExecutables, canManage));
}

}  // namespace lilanbao
