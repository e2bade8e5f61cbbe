// Decoding and planning over arbitrary bytes. Besides crashes and sanitizer reports this checks
// what must hold for every input: a decoded value writes and reads back identically, releasing
// everything afterwards leaves no switch off that this program turned off, and a plan over a
// list with one pair per application is confirmed by a second plan.

#include "plist/plist_codec.h"
#include "visibility/menu_bar_switch_plan.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace {

using namespace lilanbao;

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

bool manageable(std::string_view bundleID)
{
    return !bundleID.empty() && bundleID != "com.lilanbao.app" && !bundleID.starts_with("com.apple.") && !bundleID.starts_with("pid:")
        && bundleID.find('|') == std::string_view::npos;
}

void collectTexts(const PlistValue& value, std::set<std::string>& texts)
{
    if (texts.size() >= 64)
        return;
    if (const auto* text = value.asString()) {
        texts.insert(*text);
    } else if (const auto* array = value.asArray()) {
        for (const PlistValue& element : *array)
            collectTexts(element, texts);
    } else if (const auto* dictionary = value.asDictionary()) {
        for (const PlistEntry& entry : dictionary->entries())
            collectTexts(entry.value, texts);
    }
}

// Whether no application has two pairs the plan reads (the case the system produces).
bool onePairPerApplication(const PlistValue& root)
{
    const PlistArray* list = root.asArray();
    if (!list || list->size() % 2 != 0)
        return false;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < list->size(); i += 2) {
        const auto bundle = MenuBarSwitchPlan::bundleID((*list)[i]);
        const PlistDictionary* settings = (*list)[i + 1].asDictionary();
        if (!bundle || !manageable(*bundle) || !settings || !settings->find("isAllowed") || !settings->find("isAllowed")->asBoolean())
            continue;
        if (!seen.insert(*bundle).second)
            return false;
    }
    return true;
}

// The switch of the pair at `index`, when the plan would read it.
std::optional<bool> switchAt(const PlistArray& list, std::size_t index)
{
    const auto bundle = MenuBarSwitchPlan::bundleID(list[index]);
    const PlistDictionary* settings = list[index + 1].asDictionary();
    if (!bundle || !manageable(*bundle) || !settings)
        return std::nullopt;
    const PlistValue* allowed = settings->find("isAllowed");
    if (!allowed || !allowed->asBoolean())
        return std::nullopt;
    return *allowed->asBoolean();
}

// Every pair the plan turned off, or that was off and journaled, is on again after a release
// with the journal the plan leaves behind.
void requireReleaseRestores(const PlistValue& input, const MenuBarSwitchPlan& plan, const std::set<std::string>& owned,
                            const std::map<std::string, std::string>& live)
{
    const auto released = MenuBarSwitchPlan::make(plan.data, {}, plan.journalAfterWrite, live, manageable);
    const auto* release = std::get_if<MenuBarSwitchPlan>(&released);
    require(release != nullptr, "a planned list can be released");
    const auto planned = decodePlist(plan.data);
    const auto restored = decodePlist(release->data);
    const PlistArray& before = *input.asArray();
    const PlistArray& after = *std::get<PlistValue>(planned).asArray();
    const PlistArray& end = *std::get<PlistValue>(restored).asArray();
    require(before.size() == after.size() && after.size() == end.size(), "plans keep every element");
    for (std::size_t i = 0; i < before.size(); i += 2) {
        const auto was = switchAt(before, i);
        const auto now = switchAt(after, i);
        if (!was || !now || *now)
            continue;
        const bool ours = *was || owned.contains(*MenuBarSwitchPlan::bundleID(before[i]));
        require(!ours || switchAt(end, i) == true, "after releasing everything no switch this program turned off is off");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    auto decoded = decodePlist(bytes);
    auto* value = std::get_if<PlistValue>(&decoded);

    // The names the plan is asked about come from the input itself, so they match its entries.
    std::set<std::string> requested{"com.example.a"};
    std::set<std::string> owned{"com.example.b"};
    std::map<std::string, std::string> live{{"com.example.a", "file:///Applications/A.app/Contents/MacOS/A"}};
    if (value) {
        const auto written = encodeBinaryPlist(*value);
        const auto* writtenBytes = std::get_if<std::vector<std::uint8_t>>(&written);
        require(writtenBytes != nullptr, "a decoded value can be written");
        const auto reread = decodePlist(*writtenBytes);
        require(std::holds_alternative<PlistValue>(reread), "written bytes decode");
        require(identical(std::get<PlistValue>(reread), *value), "round trip keeps everything");

        std::set<std::string> texts;
        collectTexts(*value, texts);
        std::size_t index = 0;
        for (const std::string& text : texts) {
            const std::size_t choice = (index++ + size) % 5;
            if (choice == 0 || choice == 1)
                requested.insert(text);
            if (choice == 1 || choice == 2)
                owned.insert(text);
            if (choice == 0 || choice == 3)
                live[text] = "file:///Applications/" + std::to_string(index);
        }
    }

    const auto result = MenuBarSwitchPlan::make(bytes, requested, owned, live, manageable);
    const auto* plan = std::get_if<MenuBarSwitchPlan>(&result);
    if (!plan) {
        // Only undecodable input or a root that is not an even-sized array fails.
        const PlistError& error = std::get<PlistError>(result);
        require(!value || error.domain == MenuBarSwitchPlan::errorDomain, "a decodable list is planned");
        return 0;
    }
    require(value != nullptr, "a plan needs decodable input");
    requireReleaseRestores(*value, *plan, owned, live);
    if (!onePairPerApplication(*value))
        return 0;
    std::set<std::string> confirming = plan->journalBeforeWrite;
    confirming.insert(plan->journalAfterWrite.begin(), plan->journalAfterWrite.end());
    const auto second = MenuBarSwitchPlan::make(plan->data, requested, confirming, live, manageable);
    const auto* confirmation = std::get_if<MenuBarSwitchPlan>(&second);
    require(confirmation != nullptr, "the written list is planned again");
    require(!confirmation->changed, "a second plan confirms the first");
    require(confirmation->journalAfterWrite == plan->journalAfterWrite, "journals are stable");
    return 0;
}
