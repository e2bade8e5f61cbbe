/*
 * Builds small JSON documents, passes them through the reader and writer in `settings_document`,
 * and checks what survives. Most tests take a fresh minimal document, change one member, read it
 * and compare the resulting `Settings` or the text written back. Together they fix three outcomes
 * for bad input: the whole document is refused, only one optional part is dropped, or the value is
 * replaced by a default. The tests share only helper functions that build new values, so their
 * order does not matter.
 */
#include "settings/settings_document.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

namespace lilanbao {
namespace {

using nlohmann::json;

// Leaves out every member the reader can do without, including `version`, so a test sees defaults
// unless it adds the member itself. Each call parses anew, which lets callers edit the result
// freely.
json minimalDocument()
{
    return json::parse(R"({
        "activeID": "P1",
        "profiles": [{"id": "P1", "name": "默认配置", "sections": {"com.a": "收纳"}}]
    })");
}

// `com.a` is listed twice so a test can see duplicates collapse into one set entry. The scenes
// object leaves out `manuallyPaused` and `externalProfileID` so that their defaults can be
// checked.
json validAdditions()
{
    return json::parse(R"({
        "catalog": {"seeded": true, "knownBundles": ["com.a", "com.a"], "pending": {
            "com.b": {"bundleID": "com.b", "name": "B", "applicationPath": "/Applications/B.app"}}},
        "newIconPolicy": "collect",
        "scenes": {"enabled": true, "internalProfileID": "P1"},
        "onboardingComplete": true
    })");
}

// Goes through text instead of handing over the JSON tree, so the parser is exercised as well. An
// empty optional means the whole document was refused; a dropped part still gives a value.
std::optional<Settings> readJson(const json& document)
{
    return settings_document::read(document.dump());
}

TEST(settings_document, minimal_document_reads_with_defaults_and_writes_them_back)
{
    const auto settings = readJson(minimalDocument());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->version, 1);
    EXPECT_EQ(settings->activeID, "P1");
    ASSERT_EQ(settings->profiles.size(), 1u);
    const Profile& profile = settings->profiles[0];
    EXPECT_TRUE(profile.collectedOrder.empty());
    // An absent `excludedBundles` stays absent instead of becoming an empty set. The two states
    // differ: the later test with an empty list expects a present, empty set.
    EXPECT_FALSE(profile.excludedBundles);
    EXPECT_FALSE(profile.organization);
    EXPECT_FALSE(settings->nativeEnabled);
    EXPECT_FALSE(settings->additions);
    EXPECT_FALSE(settings->addedApplications);

    const json written = json::parse(settings_document::write(*settings));
    EXPECT_EQ(written["version"], 1);
    // `collectedOrder` is a plain list, so it is written even when empty, while the optional
    // members below must leave no key behind. Writing null or an empty value for those would break
    // the `contains` checks.
    EXPECT_EQ(written["profiles"][0]["collectedOrder"], json::array());
    EXPECT_FALSE(written["profiles"][0].contains("excludedBundles"));
    EXPECT_FALSE(written.contains("additions"));
    EXPECT_FALSE(written.contains("manuallyAddedApplications"));
    EXPECT_FALSE(written.contains("nativeEnabled"));
}

TEST(settings_document, written_text_is_compact_and_in_field_order)
{
    Settings settings = *readJson(minimalDocument());
    // The three optional members have to be filled here, because an absent one is not written and
    // the search for its key below would fail.
    settings.nativeEnabled = true;
    settings.additions = MenuExtensions{};
    settings.addedApplications = std::map<std::string, AddedApplication>{{"com.x", {"X", std::nullopt, {}}}};
    const std::string text = settings_document::write(settings);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Works as a test for compact output only because no name or value in this document holds a
    // colon followed by a space.
    EXPECT_EQ(text.find(": "), std::string::npos);
    const std::vector<std::string> order = {"\"version\"",       "\"activeID\"",  "\"profiles\"",
                                            "\"nativeEnabled\"", "\"additions\"", "\"manuallyAddedApplications\""};
    // Zero is a usable start because the text opens with a brace, so even the first key is found
    // at position 1 or later.
    std::size_t previous = 0;
    for (const std::string& key : order) {
        // The search starts from the beginning each time and includes the quotes, so it finds the
        // first quoted occurrence. A key written too early therefore gives a position below
        // `previous` and fails the next check.
        const std::size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, previous) << key;
        previous = at;
    }
}

// Each case changes the minimal document; `readable` tells whether the whole document reads.
struct UnreadableCase {
    const char* name;
    // Edits the document in place, and gets a copy of its own for each case, so changes do not add
    // up from one case to the next.
    std::function<void(json&)> change;
    bool readable;
};

TEST(settings_document, required_fields_and_types_decide_readability)
{
    // Null counts as absent, so it is refused for the required `activeID` but accepted for
    // `version` and `collectedOrder`. The largest version tried, 18446744073709551615, is 2^64 -
    // 1: it fits an unsigned 64-bit integer but not a signed one, and must be refused, not wrapped
    // to -1.
    const std::vector<UnreadableCase> cases = {
        {"no activeID", [](json& d) { d.erase("activeID"); }, false},
        {"null activeID", [](json& d) { d["activeID"] = nullptr; }, false},
        {"profiles not a list", [](json& d) { d["profiles"] = json::object(); }, false},
        {"profile without sections", [](json& d) { d["profiles"][0].erase("sections"); }, false},
        {"section value not text", [](json& d) { d["profiles"][0]["sections"]["com.a"] = 3; }, false},
        {"version as text", [](json& d) { d["version"] = "1"; }, false},
        {"version fractional", [](json& d) { d["version"] = 1.5; }, false},
        {"version beyond 64 bits", [](json& d) { d["version"] = 18446744073709551615ull; }, false},
        {"version null reads as absent", [](json& d) { d["version"] = nullptr; }, true},
        {"nativeEnabled as number", [](json& d) { d["nativeEnabled"] = 1; }, false},
        {"collectedOrder with a number",
         [](json& d) {
             d["profiles"][0]["collectedOrder"] = {"a", 1};
         },
         false},
        {"collectedOrder null reads as empty", [](json& d) { d["profiles"][0]["collectedOrder"] = nullptr; }, true},
        {"excludedBundles not a list", [](json& d) { d["profiles"][0]["excludedBundles"] = "com.a"; }, false},
        {"layoutOrder not a list of text", [](json& d) { d["profiles"][0]["layoutOrder"] = {1}; }, false},
        {"added application without observedBundleIDs",
         [](json& d) {
             // A missing required member inside one added application refuses the whole document.
             // This is stricter than for `additions`, where a broken member costs only that part.
             d["manuallyAddedApplications"] = {{"com.x", {{"name", "X"}}}};
         },
         false},
        {"added application with a url that is not a URL reads without it",
         [](json& d) {
             // The bare space makes this text an unreadable URL, yet the document still reads. The
             // next case differs in kind: a number in place of text is a type error and refuses
             // everything.
             d["manuallyAddedApplications"] = {
                 {"com.x", {{"name", "X"}, {"url", "file:///A B.app"}, {"observedBundleIDs", json::array()}}}};
         },
         true},
        {"added application with a url that is not text",
         [](json& d) {
             d["manuallyAddedApplications"] = {{"com.x", {{"name", "X"}, {"url", 3}, {"observedBundleIDs", json::array()}}}};
         },
         false},
        {"added application with a file URL",
         [](json& d) {
             d["manuallyAddedApplications"] = {
                 {"com.x", {{"name", "X"}, {"url", "file:///Applications/%E7%90%86.app/"}, {"observedBundleIDs", json::array()}}}};
         },
         true},
        {"unknown keys are ignored",
         [](json& d) {
             d["retired"] = {1, 2};
             d["profiles"][0]["pinned"] = true;
         },
         true},
    };
    for (const auto& c : cases) {
        json document = minimalDocument();
        c.change(document);
        EXPECT_EQ(readJson(document).has_value(), c.readable) << c.name;
    }
    // Three different failures: text that is not JSON, valid JSON whose root is not an object, and
    // no text at all. Each must give an empty optional.
    EXPECT_FALSE(settings_document::read("{not json"));
    EXPECT_FALSE(settings_document::read("[]"));
    EXPECT_FALSE(settings_document::read(""));

    // Written as raw text because the escaped slash would be lost if the document were built as a
    // JSON tree and dumped. `a\/b` and `a/b` are the same JSON string, so both must read as `a/b`.
    const auto escaped = settings_document::read(R"({"activeID":"a\/b","profiles":[{"id":"a/b","name":"n","sections":{}}]})");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->activeID, "a/b");
}

TEST(settings_document, an_added_application_url_that_is_not_a_url_is_dropped_alone)
{
    json document = minimalDocument();
    // Two entries are needed to show how far the damage reaches: `com.x` loses its URL but keeps
    // its name and observed bundles, and `com.y` keeps its URL.
    document["manuallyAddedApplications"] = {
        {"com.x", {{"name", "X"}, {"url", "file:///A B.app"}, {"observedBundleIDs", {"com.x.helper"}}}},
        {"com.y", {{"name", "Y"}, {"url", "file:///Applications/Y.app/"}, {"observedBundleIDs", json::array()}}}};
    const auto settings = readJson(document);
    ASSERT_TRUE(settings);
    ASSERT_TRUE(settings->addedApplications);
    const AddedApplication& x = settings->addedApplications->at("com.x");
    EXPECT_EQ(x.name, "X");
    EXPECT_FALSE(x.url);
    EXPECT_EQ(x.observedBundleIDs, std::set<std::string>{"com.x.helper"});
    EXPECT_EQ(settings->addedApplications->at("com.y").url, "file:///Applications/Y.app/");
    EXPECT_EQ(settings->profiles, readJson(minimalDocument())->profiles) << "the rest of the document is kept";
}

TEST(settings_document, broken_additions_or_organization_drop_only_themselves)
{
    // Each function receives the additions object, not the whole document, and breaks one thing in
    // it. The last case replaces the object itself with text.
    const std::vector<std::pair<const char*, std::function<void(json&)>>> brokenAdditions = {
        {"no onboardingComplete", [](json& a) { a.erase("onboardingComplete"); }},
        {"policy hide", [](json& a) { a["newIconPolicy"] = "hide"; }},
        {"catalog without pending", [](json& a) { a["catalog"].erase("pending"); }},
        {"scenes enabled as text", [](json& a) { a["scenes"]["enabled"] = "yes"; }},
        {"pending record without name", [](json& a) { a["catalog"]["pending"]["com.b"].erase("name"); }},
        {"additions not an object", [](json& a) { a = "x"; }},
    };
    for (const auto& [name, breakIt] : brokenAdditions) {
        json document = minimalDocument();
        json additions = validAdditions();
        breakIt(additions);
        document["additions"] = additions;
        // A valid neighbour that must still be read after the additions were dropped. Without it,
        // a reader that gave up on the remaining members at the first broken part would pass.
        document["manuallyAddedApplications"] = {{"com.x", {{"name", "X"}, {"observedBundleIDs", {"com.x"}}}}};
        const auto settings = readJson(document);
        ASSERT_TRUE(settings) << name;
        EXPECT_FALSE(settings->additions) << name;
        EXPECT_EQ(settings->profiles.size(), 1u) << name;
        ASSERT_TRUE(settings->addedApplications) << name;
        EXPECT_EQ(settings->addedApplications->at("com.x").observedBundleIDs, std::set<std::string>{"com.x"});
    }

    json document = minimalDocument();
    // The organization has `groups` but no `memberships`, so it is incomplete and must be dropped
    // while its profile stays.
    document["profiles"][0]["organization"] = {{"groups", json::array()}};
    document["profiles"][0]["excludedBundles"] = json::array();
    const auto settings = readJson(document);
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->profiles[0].organization);
    // Comparing with an empty set also proves the member is present, since an empty optional is
    // not equal to an empty set.
    EXPECT_EQ(settings->profiles[0].excludedBundles, std::set<std::string>{});
}

TEST(settings_document, additions_read_completely_with_defaults_for_scene_flags)
{
    json document = minimalDocument();
    document["additions"] = validAdditions();
    const auto settings = readJson(document);
    ASSERT_TRUE(settings && settings->additions);
    const MenuExtensions& additions = *settings->additions;
    EXPECT_TRUE(additions.catalog.seeded);
    EXPECT_EQ(additions.catalog.knownBundles, std::set<std::string>{"com.a"});
    // The outer parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    EXPECT_EQ(additions.catalog.pending.at("com.b"), (NewIconRecord{"com.b", "B", "/Applications/B.app"}));
    EXPECT_EQ(additions.newIconPolicy, NewIconPolicy::collect);
    EXPECT_TRUE(additions.scenes.enabled);
    EXPECT_FALSE(additions.scenes.manuallyPaused);
    EXPECT_EQ(additions.scenes.internalProfileID, "P1");
    EXPECT_FALSE(additions.scenes.externalProfileID);
    EXPECT_TRUE(additions.onboardingComplete);
    // The options added later: absent in older documents, so off; written only when on, so those
    // documents keep their bytes; read back; a wrong type is refused like any other member.
    for (const auto& [key, member] :
         std::vector<std::pair<std::string, bool MenuExtensions::*>>{{"revealOnScroll", &MenuExtensions::revealOnScroll},
                                                                     {"openDrawerOnHover", &MenuExtensions::openDrawerOnHover},
                                                                     {"openAtLogin", &MenuExtensions::openAtLogin}}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(additions.*member);
        // Works on a copy so that `settings` keeps the option off, which the check for an
        // unwritten key further down relies on.
        Settings on = *settings;
        (*on.additions).*member = true;
        const std::string written = settings_document::write(on);
        EXPECT_NE(written.find(key), std::string::npos);
        EXPECT_TRUE((*settings_document::read(written)->additions).*member);
        EXPECT_EQ(settings_document::write(*settings).find(key), std::string::npos);
        json wrongType = document;
        wrongType["additions"][key] = "yes";
        const auto wrong = readJson(wrongType);
        // Either outcome is accepted: the whole document refused, or only the additions dropped.
        // What must not happen is additions that read as if the wrong type were fine.
        EXPECT_TRUE(!wrong || !wrong->additions);
    }
}

TEST(settings_document, legacy_layout_order_merges_collected_entries_in_front)
{
    struct Case {
        const char* name;
        json sections;
        std::vector<std::string> layoutOrder;
        std::vector<std::string> collectedOrder;
        // The merged list: accepted entries of `layoutOrder` in their order, followed by the
        // unchanged `collectedOrder`.
        std::vector<std::string> expected;
    };
    // In the third case `layoutOrder` is 1, 2, 1, 2 and `collectedOrder` is 2. Both entries for 2
    // are skipped because `collectedOrder` has it, both entries for 1 are taken, and the result is
    // 1, 1, 2. In the last case `com.f` itself is 隐藏, so the 收纳 on its item key is not consulted
    // and nothing is taken.
    const std::vector<Case> cases = {
        {"pending ending and shown bundle are skipped",
         {{"com.a", "收纳"}, {"com.c", "显示"}},
         {"com.a|x|0", "com.b|pending|0", "com.c|y|0"},
         {"com.d|z|0"},
         {"com.a|x|0", "com.d|z|0"}},
        {"legacy item key valued 常驻收纳 counts when the bundle has no key",
         {{"com.e|k|0", "常驻收纳"}},
         {"com.e|k|0"},
         {},
         {"com.e|k|0"}},
        {"an entry already in collectedOrder is not taken again; duplicates in layoutOrder are",
         {{"com.a", "收纳"}},
         {"com.a|1|0", "com.a|2|0", "com.a|1|0", "com.a|2|0"},
         {"com.a|2|0"},
         {"com.a|1|0", "com.a|1|0", "com.a|2|0"}},
        {"an exact bundle key decides before legacy item keys", {{"com.f", "隐藏"}, {"com.f|k|0", "收纳"}}, {"com.f|k|0"}, {}, {}},
    };
    for (const Case& c : cases) {
        json document = minimalDocument();
        document["profiles"][0]["sections"] = c.sections;
        document["profiles"][0]["layoutOrder"] = c.layoutOrder;
        document["profiles"][0]["collectedOrder"] = c.collectedOrder;
        const auto settings = readJson(document);
        ASSERT_TRUE(settings) << c.name;
        EXPECT_EQ(settings->profiles[0].collectedOrder, c.expected) << c.name;
        // Section values are not rewritten by the reader.
        EXPECT_EQ(json(settings->profiles[0].sections), c.sections) << c.name;
    }
}

TEST(settings_document, retired_and_runtime_fields_are_never_written)
{
    json document = minimalDocument();
    // The minimal document has `com.a` as 收纳, so this entry moves into `collectedOrder`. Its text
    // may appear in the output; the key `layoutOrder` may not.
    document["profiles"][0]["layoutOrder"] = {"com.a|x|0"};
    json additions = validAdditions();
    additions["scenes"]["presentationReturnID"] = "P1";
    document["additions"] = additions;
    auto settings = readJson(document);
    ASSERT_TRUE(settings && settings->additions);
    // The old key is still read, into a field that exists only in memory. The store uses it to
    // choose the active profile, so dropping it in the reader would lose that choice.
    EXPECT_EQ(settings->additions->scenes.retiredRecoveryProfileID, "P1");
    settings->addedAppOwners["com.helper"] = "com.x";

    const std::string text = settings_document::write(*settings);
    // `com.helper` is a key inside the owner map, so searching for it also catches the map being
    // written under another name.
    for (const char* key : {"presentationReturnID", "layoutOrder", "addedAppOwners", "com.helper"})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
}

TEST(settings_document, written_text_is_valid_json_for_any_bytes)
{
    Settings settings = Settings::fresh();
    // The zero byte is appended as a character because a string built from a literal ends at the
    // first zero. Everything after it would be missing from the test value.
    const std::string awkward = std::string("tab\t nul") + '\0' + "\x01 quote\" back\\ 理 😀";
    settings.profiles[0].name = awkward;
    settings.profiles[0].sections["bad\xFF\xC0\xED\xA0\x80utf8"] = "显示";
    const auto back = settings_document::read(settings_document::write(settings));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->profiles[0].name, awkward);
    // The five bytes FF, C0, ED, A0 and 80 form no valid UTF-8, and each becomes one U+FFFD. Such
    // a key does not come back as it went in, unlike the valid but awkward name above.
    EXPECT_EQ(back->profiles[0].sections.begin()->first, "bad\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDutf8");
}

// Found by fuzzing: a number beyond a double's range made the reader throw past its callers
// (an imported file could end the program).
TEST(settings_document, numbers_out_of_range_are_refused_not_thrown)
{
    // The first number sits under an unknown key, which is otherwise ignored. It must still refuse
    // the document, because the failure arises while parsing, before keys are looked at.
    for (const char* text : {R"({"version":1,"activeID":"P","profiles":[],"x":-7E605})",
                             R"({"version":1e999,"activeID":"P","profiles":[{"id":"P","name":"默认配置","sections":{}}]})"}) {
        const auto read = settings_document::readExplained(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << text;
        EXPECT_FALSE(std::get<std::string>(read).empty());
    }
}

TEST(settings_document, native_enabled_false_is_read_as_false)
{
    json document = minimalDocument();
    document["nativeEnabled"] = false;
    // An absent value would not equal false, so this shows the reader keeps the saved choice. The
    // store later turns it to true when it loads.
    EXPECT_EQ(readJson(document)->nativeEnabled, false);
}

TEST(settings_document, fresh_document_has_one_default_profile_with_upper_case_uuid)
{
    const Settings fresh = Settings::fresh();
    ASSERT_EQ(fresh.profiles.size(), 1u);
    const Profile& profile = fresh.profiles[0];
    // The whole id must match. The fixed 4 and the choice of 8, 9, A or B are the version and
    // variant digits of a random UUID, and lower-case digits fail.
    EXPECT_TRUE(std::regex_match(profile.id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << profile.id;
    EXPECT_EQ(profile.name, "默认配置");
    EXPECT_EQ(fresh.activeID, profile.id);
    EXPECT_EQ(fresh.nativeEnabled, true);
    EXPECT_FALSE(fresh.additions);
    EXPECT_FALSE(fresh.addedApplications);
    // A second fresh document must get another id, so a constant id would fail here although it
    // passes the pattern above.
    EXPECT_NE(Settings::fresh().activeID, fresh.activeID);
}

TEST(settings_document, url_readability)
{
    // A percent sign needs two hex digits after it, so `%zz` and `%4` fail. A raw space or raw
    // non-ASCII character fails, while 理 written as `%E7%90%86` passes. A scheme may not start
    // with a digit, but a relative path without any scheme is readable.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"file:///Applications/Foo.app/", true},
        {"file:///Applications/%E7%90%86%E6%A0%8F.app", true},
        {"relative/path", true},
        {"", false},
        {"file:///A B.app", false},
        {"file:///%zz", false},
        {"file:///%4", false},
        {"1abc:/x", false},
        {"file:///理.app", false},
    };
    for (const auto& [text, readable] : cases)
        EXPECT_EQ(settings_document::isReadableURL(text), readable) << text;
}

}  // namespace
}  // namespace lilanbao
