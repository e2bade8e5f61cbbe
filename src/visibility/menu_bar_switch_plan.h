#pragma once

#include "plist/plist_error.h"
#include "plist/plist_value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lilanbao {

// The new value of the system's tracked-application list ("trackedApplications") that switches
// off the menu bar items of the requested applications and switches back on those this program
// switched off before and no longer needs off, with the journal contents that make the change
// recoverable. Pure: it touches no file, preference or process.
//
// The list is an array of pairs: an identity entry naming an application through a location
// value, then a settings entry with "isAllowed" (the switch) and "menuItemLocations" (location
// values of the applications the switch governs). Everything the plan does not change is
// written back with its type, value and position.
struct MenuBarSwitchPlan {
    // The whole list written as a binary property list (format version 1.0).
    std::vector<std::uint8_t> data;
    // Owned bundles plus those switched off now: saved before `data` is written.
    std::set<std::string> journalBeforeWrite;
    // Owned bundles minus those whose switch no longer needs to be off, plus those switched off
    // now: saved once the write is confirmed.
    std::set<std::string> journalAfterWrite;
    // The requested bundles that some manageable entry covers.
    std::set<std::string> handled;
    // Whether any switch was flipped or any location value appended.
    bool changed = false;
    // The applications that have a switch the plan can read (a manageable identity with a
    // boolean "isAllowed"): a journal entry outside this set governs nothing.
    std::set<std::string> listed;

    static constexpr std::string_view errorDomain = "Stowly.Switches";
    // The list is not an array with an even number of elements.
    static constexpr int malformedListCode = 1;

    // `data` is the current stored value; `requested` the bundles whose items should be hidden;
    // `owned` the bundles whose switches this program turned off before (the recovery journal);
    // `liveExecutables` maps the bundle identifier of a running application to the standardized
    // "file" URL text of its executable; entries whose identity fails `canManage` are neither
    // read nor changed. Fails with the decoder's or encoder's error, or with errorDomain /
    // malformedListCode.
    // `planned`, when given, receives the value `data` encodes.
    static std::variant<MenuBarSwitchPlan, PlistError> make(std::span<const std::uint8_t> data, const std::set<std::string>& requested,
                                                            const std::set<std::string>& owned,
                                                            const std::map<std::string, std::string>& liveExecutables,
                                                            const std::function<bool(std::string_view)>& canManage,
                                                            PlistValue* planned = nullptr);
    // The same from a value already decoded: the one a plan wrote, when the stored bytes are
    // still exactly the bytes it wrote (decoding them would give that value back). Taken by
    // value: a caller that has no more use for it moves it in.
    static std::variant<MenuBarSwitchPlan, PlistError> make(PlistValue decoded, const std::set<std::string>& requested,
                                                            const std::set<std::string>& owned,
                                                            const std::map<std::string, std::string>& liveExecutables,
                                                            const std::function<bool(std::string_view)>& canManage,
                                                            PlistValue* planned = nullptr);

    // Whether make() with these arguments would change anything, without writing the result:
    // how a written value is confirmed.
    static std::variant<bool, PlistError> wouldChange(std::span<const std::uint8_t> data, const std::set<std::string>& requested,
                                                      const std::set<std::string>& owned,
                                                      const std::map<std::string, std::string>& liveExecutables,
                                                      const std::function<bool(std::string_view)>& canManage);
    // The same on a decoded value, planned in place: the value is left as make() would write it,
    // so it is unchanged when the answer is false.
    static std::variant<bool, PlistError> wouldChangeInPlace(PlistValue& decoded, const std::set<std::string>& requested,
                                                             const std::set<std::string>& owned,
                                                             const std::map<std::string, std::string>& liveExecutables,
                                                             const std::function<bool(std::string_view)>& canManage);

    // The bundle identifier a location value names: "bundle" → "_0" text, looked up in the inner
    // dictionary of "location" when there is one.
    static std::optional<std::string> bundleID(const PlistValue& location);

    // The location value the system writes for a bundle: {"bundle": {"_0": bundleID}}.
    static PlistValue bundleLocation(const std::string& bundleID);
    // The location value the system writes for an executable:
    // {"adhocBinary": {"_0": {"relative": executableURL}}}.
    static PlistValue executableLocation(const std::string& executableURL);
};

}  // namespace lilanbao
