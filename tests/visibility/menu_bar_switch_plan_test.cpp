/*
 * Plans changes to a property list of menu bar switches and checks the written list, the names
 * handled and the two journals. The list is a flat array in which a location value and its
 * settings dictionary alternate; the settings hold the switch, isAllowed, and further locations.
 * make() takes the list, the names to switch off, the names owned from earlier plans, the
 * executables of running applications and a predicate for manageable names, and gives a plan or a
 * PlistError. The journal after one write serves as the owned names of the next plan, which tells
 * a later run which switches it may turn back on. The tests use a shared fixture or small lists
 * built in place, and decode plan.data to see what was written.
 */
#include "visibility/menu_bar_switch_plan.h"

#include "switch_plan_test_support.h"

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::bundleForm;
using testing::decodeOrFail;
using testing::dumpLines;
using testing::encodeOrFail;
using testing::executableForm;
using testing::Executables;
using testing::locationForm;
using testing::makeOrFail;
using testing::Names;
using testing::readPlistFixture;
using V = PlistValue;

// Pairs of tests/fixtures/plist/tracked_applications.bplist, by position in the list.
enum Pair : std::size_t {
    // settings() turns these values into indexes, so their order must be that of the fixture:
    // notes is 0, weather 1, vpn 2.
    notes,
    weather,
    vpn,
    spotlight,
    pidOwner,
    itemKey,
    dropbox,
    unnamed,
    timer,
    music,
    battery,
    ownApp,
    unicode,
    pairCount
};

// The fixture already lists this URL for the VPN client, while weatherURL is not in it; the tests
// on appending rely on that difference.
const std::string vpnURL = "file:///Applications/VPN%20Client.app/Contents/MacOS/VPN%20Client";
const std::string weatherURL = "file:///Applications/Weather.app/Contents/MacOS/Weather";

class MenuBarSwitchPlanTest : public ::testing::Test {
protected:
    // Declared before original, which is decoded from it: members are initialized in the order of
    // their declaration.
    const std::vector<std::uint8_t> fixture = readPlistFixture("tracked_applications.bplist");
    const V original = decodeOrFail(fixture);

    // This and the helpers below return references into the value passed in, so a decoded list
    // must be kept in a variable for as long as they are used. They read through each find without
    // a check, so call them only for pairs that have the key with the right type.
    const PlistArray& list(const V& value) const { return *value.asArray(); }
    // A pair takes two elements, first the location and then the settings: weather is 1, so its
    // location is at 2 and its settings at 3.
    const PlistDictionary& settings(const V& value, Pair pair) const { return *list(value)[2 * pair + 1].asDictionary(); }
    bool switchOf(const V& value, Pair pair) const { return *settings(value, pair).find("isAllowed")->asBoolean(); }
    const PlistArray& locations(const V& value, Pair pair) const { return *settings(value, pair).find("menuItemLocations")->asArray(); }

    // Every element except the settings of `changedPairs` is written back exactly as it was.
    void expectUntouchedExcept(const V& written, std::set<Pair> changedPairs) const
    {
        // The loop indexes both lists with the same i, so a difference in length has to end the
        // check here.
        ASSERT_EQ(list(written).size(), list(original).size());
        for (std::size_t i = 0; i < list(original).size(); ++i) {
            // Odd elements are settings, and halving the index gives the pair: 3 / 2 is 1,
            // weather. The location at 2 is compared even when weather is among the changed pairs.
            if (i % 2 == 1 && changedPairs.contains(static_cast<Pair>(i / 2)))
                continue;
            EXPECT_TRUE(identical(list(written)[i], list(original)[i])) << "element " << i;
        }
    }
};

TEST_F(MenuBarSwitchPlanTest, bundle_identifiers_of_location_values)
{
    // If "location" holds a dictionary, the bundle is looked for in there alone, with no falling
    // back to one beside it; otherwise the value's own "bundle" counts. The identifier is then the
    // text under "_0". So the outer and inner case gives "inner", and an empty location dictionary
    // gives nothing although "outer" stands beside it.
    const struct {
        const char* name;
        V location;
        std::optional<std::string> expected;
    } cases[] = {
        {"bundle form", bundleForm("com.a"), "com.a"},
        {"location form", locationForm("com.a"), "com.a"},
        {"location holds no dictionary: bundle beside it counts",
         V::dictionary({{"location", V::string("x")}, {"bundle", V::dictionary({{"_0", V::string("com.b")}})}}), "com.b"},
        {"location dictionary wins over an outer bundle",
         V::dictionary({{"bundle", V::dictionary({{"_0", V::string("outer")}})}, {"location", bundleForm("inner")}}), "inner"},
        {"location dictionary without bundle",
         V::dictionary({{"location", V::dictionary()}, {"bundle", V::dictionary({{"_0", V::string("outer")}})}}), std::nullopt},
        {"not a dictionary", V::array({bundleForm("com.a")}), std::nullopt},
        {"bundle not a dictionary", V::dictionary({{"bundle", V::string("com.a")}}), std::nullopt},
        {"no _0", V::dictionary({{"bundle", V::dictionary({{"_1", V::string("com.a")}})}}), std::nullopt},
        {"_0 not text", V::dictionary({{"bundle", V::dictionary({{"_0", V::integer(1)}})}}), std::nullopt},
        {"executable form", executableForm("file:///a"), std::nullopt},
        {"empty text is still an identifier", bundleForm(""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuBarSwitchPlan::bundleID(c.location), c.expected);
    }
}

TEST_F(MenuBarSwitchPlanTest, failures_carry_the_parser_error_or_the_list_error)
{
    const auto notAPlist = testing::bytesOf("not a property list");
    // Bytes that do not parse keep the parser's own error domain, which tells them apart from a
    // list of the wrong shape below.
    const auto result = MenuBarSwitchPlan::make(notAPlist, {"com.a"}, {}, {}, testing::manageable);
    ASSERT_TRUE(std::holds_alternative<PlistError>(result));
    EXPECT_EQ(std::get<PlistError>(result).domain, plistErrorDomain);

    // These are valid property lists, so the parser accepts them. Planning fails because the root
    // is no array, or because three elements cannot be split into pairs.
    const struct {
        const char* name;
        V root;
    } malformed[] = {
        {"dictionary root", V::dictionary({{"trackedApplications", V::array()}})},
        {"odd array", V::array({bundleForm("com.a"), V::dictionary({{"isAllowed", V::boolean(true)}}), bundleForm("com.b")})},
        {"text root", V::string("x")},
    };
    for (const auto& c : malformed) {
        SCOPED_TRACE(c.name);
        const auto failed = MenuBarSwitchPlan::make(encodeOrFail(c.root), {"com.a"}, {}, {}, testing::manageable);
        ASSERT_TRUE(std::holds_alternative<PlistError>(failed));
        EXPECT_EQ(std::get<PlistError>(failed), (PlistError{"Stowly.Switches", 1, ""}));
    }
}

TEST_F(MenuBarSwitchPlanTest, without_a_manageability_predicate_nothing_is_changed)
{
    // The last argument is an empty predicate. Notes is on and would be switched off, and battery
    // is off and would be released, so both directions of change are held back.
    const auto result = MenuBarSwitchPlan::make(fixture, {"com.example.notes"}, {"com.example.battery"}, {}, {});
    ASSERT_TRUE(std::holds_alternative<MenuBarSwitchPlan>(result));
    const MenuBarSwitchPlan& plan = std::get<MenuBarSwitchPlan>(result);
    EXPECT_FALSE(plan.changed);
    EXPECT_TRUE(plan.handled.empty());
    expectUntouchedExcept(decodeOrFail(plan.data), {});
}

TEST_F(MenuBarSwitchPlanTest, an_empty_list_changes_nothing)
{
    // With no pair to switch, the requested name is neither handled nor journaled, and its running
    // executable does not bring a new entry into being. The owned name stays in both journals,
    // because nothing has released it.
    const MenuBarSwitchPlan plan =
        makeOrFail(encodeOrFail(V::array()), {"com.example.notes"}, {"com.example.old"}, {{"com.example.notes", "file:///n"}});
    EXPECT_TRUE(plan.handled.empty());
    EXPECT_EQ(plan.journalBeforeWrite, Names{"com.example.old"});
    EXPECT_EQ(plan.journalAfterWrite, Names{"com.example.old"});
    EXPECT_FALSE(plan.changed);
    EXPECT_TRUE(identical(decodeOrFail(plan.data), V::array()));
}

// A value already decoded plans exactly as its bytes do; the planned value is what the plan wrote.
TEST_F(MenuBarSwitchPlanTest, a_decoded_value_plans_as_its_bytes_do)
{
    const auto manageable = [](std::string_view bundle) { return !bundle.starts_with("com.apple."); };
    const Executables executables{{"com.example.vpn", vpnURL}, {"com.example.weather", weatherURL}};
    // No names at all, one switch to turn off, new names together with a release, and releases
    // alone. In the last case dropbox has no usable pair, so it stays owned while notes is let go.
    const struct {
        Names requested;
        Names owned;
    } cases[] = {
        {{}, {}},
        {{"com.example.notes"}, {}},
        {{"com.example.vpn", "com.example.weather"}, {"com.example.notes"}},
        {{}, {"com.example.notes", "com.example.dropbox"}},
    };
    for (const auto& c : cases) {
        // make() fills these through its last argument with the planned list, which must match
        // what the written bytes decode to.
        PlistValue fromBytes;
        PlistValue fromValue;
        const auto a = MenuBarSwitchPlan::make(fixture, c.requested, c.owned, executables, manageable, &fromBytes);
        const auto b = MenuBarSwitchPlan::make(original, c.requested, c.owned, executables, manageable, &fromValue);
        ASSERT_TRUE(std::holds_alternative<MenuBarSwitchPlan>(a));
        ASSERT_TRUE(std::holds_alternative<MenuBarSwitchPlan>(b));
        const auto& x = std::get<MenuBarSwitchPlan>(a);
        const auto& y = std::get<MenuBarSwitchPlan>(b);
        EXPECT_EQ(x.data, y.data);
        EXPECT_EQ(x.journalBeforeWrite, y.journalBeforeWrite);
        EXPECT_EQ(x.journalAfterWrite, y.journalAfterWrite);
        EXPECT_EQ(x.handled, y.handled);
        EXPECT_EQ(x.listed, y.listed);
        EXPECT_EQ(x.changed, y.changed);
        EXPECT_TRUE(identical(fromBytes, decodeOrFail(x.data)));
        EXPECT_TRUE(identical(fromValue, fromBytes));
        // What was written reads back as needing no change, from its bytes and from its value.
        EXPECT_EQ(MenuBarSwitchPlan::wouldChange(x.data, c.requested, x.journalAfterWrite, executables, manageable),
                  (std::variant<bool, PlistError>(false)));
        // wouldChangeInPlace plans into its argument, so it gets a copy and fromValue stays as the
        // reference.
        PlistValue inPlace = fromValue;
        // The owned names are those of the journal after the write, as a following run would have
        // them, and not c.owned, which still names what has just been released.
        EXPECT_EQ(MenuBarSwitchPlan::wouldChangeInPlace(inPlace, c.requested, x.journalAfterWrite, executables, manageable),
                  (std::variant<bool, PlistError>(false)));
        EXPECT_TRUE(identical(inPlace, fromValue)) << "nothing to change leaves the value as it was";
        // The other direction: there may be something to change here, and the value itself must
        // then become the planned list.
        PlistValue planned = original;
        EXPECT_EQ(MenuBarSwitchPlan::wouldChangeInPlace(planned, c.requested, c.owned, executables, manageable),
                  MenuBarSwitchPlan::wouldChange(fixture, c.requested, c.owned, executables, manageable));
        EXPECT_TRUE(identical(planned, fromBytes)) << "planned in place, it is what make() writes";
    }
}

TEST_F(MenuBarSwitchPlanTest, switching_off_keeps_everything_else_of_the_list)
{
    const MenuBarSwitchPlan plan = makeOrFail(fixture, {"com.example.notes"}, {});
    const V written = decodeOrFail(plan.data);

    EXPECT_FALSE(switchOf(written, notes));
    EXPECT_EQ(plan.handled, Names{"com.example.notes"});
    // The plan itself turns this switch off, so the name enters both journals and a later plan may
    // turn it on again.
    EXPECT_EQ(plan.journalBeforeWrite, Names{"com.example.notes"});
    EXPECT_EQ(plan.journalAfterWrite, Names{"com.example.notes"});
    EXPECT_TRUE(plan.changed);
    expectUntouchedExcept(written, {notes});
    // Within the changed entry only the switch differs; keys stay in their order.
    PlistDictionary expected = settings(original, notes);
    // The key is there already, and set() must leave it in its place, since the comparison below
    // also covers the order of keys.
    expected.set("isAllowed", V::boolean(false));
    EXPECT_TRUE(identical(V::dictionary(settings(written, notes)), V::dictionary(expected)));
}

TEST_F(MenuBarSwitchPlanTest, a_switch_the_user_turned_off_is_reported_handled_but_not_taken_over)
{
    // Both location forms are there already, so nothing is appended either.
    const MenuBarSwitchPlan plan = makeOrFail(fixture, {"com.example.vpn"}, {}, {{"com.example.vpn", vpnURL}});
    // The switch is off in the fixture and the name is not owned, so it is the user's own choice.
    // The request counts as handled, but the name stays out of the journals; otherwise dropping
    // the request later would turn on a switch that this program did not turn off.
    EXPECT_EQ(plan.handled, Names{"com.example.vpn"});
    EXPECT_TRUE(plan.journalBeforeWrite.empty());
    EXPECT_TRUE(plan.journalAfterWrite.empty());
    EXPECT_FALSE(plan.changed);
    expectUntouchedExcept(decodeOrFail(plan.data), {});

    // Once owned, it stays in the journals.
    const MenuBarSwitchPlan owned = makeOrFail(fixture, {"com.example.vpn"}, {"com.example.vpn"});
    EXPECT_EQ(owned.journalBeforeWrite, Names{"com.example.vpn"});
    EXPECT_EQ(owned.journalAfterWrite, Names{"com.example.vpn"});
    EXPECT_FALSE(owned.changed);
}

TEST_F(MenuBarSwitchPlanTest, a_bundle_named_only_inside_another_entry_is_handled_through_that_entry)
{
    // Both names stand only among the menuItemLocations of other entries, so the switch of the
    // entry around them is the one to turn off.
    const MenuBarSwitchPlan plan = makeOrFail(fixture, {"com.example.music.helper", "com.example.weather.widget"}, {});
    const V written = decodeOrFail(plan.data);
    EXPECT_EQ(plan.handled, (Names{"com.example.music.helper", "com.example.weather.widget"}));
    // The journals name the entry and not the requested helper: com.example.music.helper is
    // handled, com.example.music is owned. A release looks for the entry's own identifier, so that
    // is the name it needs.
    EXPECT_EQ(plan.journalBeforeWrite, (Names{"com.example.music", "com.example.weather"}));
    EXPECT_EQ(plan.journalAfterWrite, (Names{"com.example.music", "com.example.weather"}));
    EXPECT_FALSE(switchOf(written, music));
    EXPECT_FALSE(switchOf(written, weather));
    EXPECT_TRUE(plan.changed);
    expectUntouchedExcept(written, {music, weather});
}

TEST_F(MenuBarSwitchPlanTest, an_owned_bundle_no_longer_requested_is_released)
{
    // Its switch is on already: nothing to write, but it leaves the journal after the write.
    const MenuBarSwitchPlan alreadyOn = makeOrFail(fixture, {}, {"com.example.notes"});
    EXPECT_FALSE(alreadyOn.changed);
    // The name is still in the journal for before the write and gone from the one for after it, so
    // a run cut short between the two would still own the switch.
    EXPECT_EQ(alreadyOn.journalBeforeWrite, Names{"com.example.notes"});
    EXPECT_TRUE(alreadyOn.journalAfterWrite.empty());
    expectUntouchedExcept(decodeOrFail(alreadyOn.data), {});

    // Its switch is off: switched back on.
    const MenuBarSwitchPlan off = makeOrFail(fixture, {}, {"com.example.battery"});
    const V written = decodeOrFail(off.data);
    EXPECT_TRUE(off.changed);
    EXPECT_TRUE(switchOf(written, battery));
    EXPECT_EQ(off.journalBeforeWrite, Names{"com.example.battery"});
    EXPECT_TRUE(off.journalAfterWrite.empty());
    // handled reports on requested names, and a release is not a request.
    EXPECT_TRUE(off.handled.empty());
    expectUntouchedExcept(written, {battery});
}

// One application with two pairs: the first governs a requested helper, the second nothing.
TEST(MenuBarSwitchPlanTwoPairs, an_application_stays_journaled_while_any_of_its_pairs_is_off)
{
    // Gives the two neighbouring elements of one pair, ready to be put into the flat list.
    const auto pair = [](bool allowed, std::vector<V> locations) {
        return std::vector<V>{bundleForm("com.b"),
                              V::dictionary({{"isAllowed", V::boolean(allowed)}, {"menuItemLocations", V::array(std::move(locations))}})};
    };
    struct Case {
        const char* name;
        bool firstAllowed;
        bool secondAllowed;
        bool secondFirst;  // the releasing pair comes before the governing one
    };
    // In the first case the request for the helper turns the first pair off, while the second,
    // which nothing requests, is released and turned on. com.b must stay owned for the sake of the
    // first. The third case swaps the pairs, so a result that depends on which one is visited last
    // would show.
    for (const Case& c : std::vector<Case>{{"first on, second off", true, false, false},
                                           {"both off", false, false, false},
                                           {"releasing pair listed first", true, false, true}}) {
        auto governing = pair(c.firstAllowed, {bundleForm("com.b.helper")});
        auto releasing = pair(c.secondAllowed, {});
        PlistArray list;
        // Pointers let the same two halves go into the list in either order.
        for (auto* half : c.secondFirst ? std::vector{&releasing, &governing} : std::vector{&governing, &releasing})
            list.insert(list.end(), half->begin(), half->end());
        const auto data = encodeOrFail(V::array(list));

        const MenuBarSwitchPlan hide = makeOrFail(data, {"com.b.helper"}, {"com.b"});
        EXPECT_TRUE(hide.journalAfterWrite.contains("com.b")) << c.name << ": a pair of com.b is left off";

        // Releasing everything afterwards switches every pair back on.
        const MenuBarSwitchPlan release = makeOrFail(hide.data, {}, hide.journalAfterWrite);
        const V released = decodeOrFail(release.data);
        // Settings are at the odd indexes, so the loop starts at 1 and steps by 2.
        for (std::size_t i = 1; i < released.asArray()->size(); i += 2)
            EXPECT_EQ(*(*released.asArray())[i].asDictionary()->find("isAllowed")->asBoolean(), true) << c.name << " pair " << i / 2;
        EXPECT_TRUE(release.journalAfterWrite.empty()) << c.name;
    }
}

TEST_F(MenuBarSwitchPlanTest, owned_bundles_without_a_usable_pair_stay_in_both_journals)
{
    // The first name has no pair in the fixture; dropbox and timer have pairs that planning leaves
    // alone. None can be released, and dropping them from the journal would lose the record that a
    // switch may still be off.
    const Names owned{"com.example.gone", "com.example.dropbox", "com.example.timer"};
    const MenuBarSwitchPlan plan = makeOrFail(fixture, {}, owned);
    EXPECT_EQ(plan.journalBeforeWrite, owned);
    EXPECT_EQ(plan.journalAfterWrite, owned);
    EXPECT_FALSE(plan.changed);
    expectUntouchedExcept(decodeOrFail(plan.data), {});
}

TEST_F(MenuBarSwitchPlanTest, entries_that_are_not_manageable_or_not_understood_are_never_changed)
{
    const Names untouchable{"com.apple.Spotlight", "pid:4242",         "com.example.clock|item|0", "com.lilanbao.app",
                            "com.example.dropbox", "com.example.timer"};
    // Each name gets an executable, so a missing one cannot be the reason that nothing is
    // appended.
    Executables live;
    for (const std::string& name : untouchable)
        live[name] = "file:///Applications/" + name;
    const MenuBarSwitchPlan requested = makeOrFail(fixture, untouchable, {}, live);
    EXPECT_TRUE(requested.handled.empty());
    // Nothing was switched off for these names, so none is taken over.
    EXPECT_TRUE(requested.journalBeforeWrite.empty());
    EXPECT_FALSE(requested.changed);
    expectUntouchedExcept(decodeOrFail(requested.data), {});

    const MenuBarSwitchPlan owned = makeOrFail(fixture, {}, untouchable, live);
    // Owned names that cannot be switched back on stay owned, in the same way as those without a
    // pair.
    EXPECT_EQ(owned.journalAfterWrite, untouchable);
    EXPECT_FALSE(owned.changed);
    expectUntouchedExcept(decodeOrFail(owned.data), {});
}

TEST_F(MenuBarSwitchPlanTest, a_requested_running_application_gets_both_location_forms_once)
{
    const Names requested{"com.example.weather"};
    const Executables live{{"com.example.weather", weatherURL}};
    const MenuBarSwitchPlan first = makeOrFail(fixture, requested, {}, live);
    const V written = decodeOrFail(first.data);

    // The location form already there is a different dictionary: the bundle form is appended.
    PlistArray expected = locations(original, weather);
    // New forms go after the locations already there, the bundle form before the executable form.
    expected.push_back(bundleForm("com.example.weather"));
    expected.push_back(executableForm(weatherURL));
    EXPECT_TRUE(identical(V::array(locations(written, weather)), V::array(expected)));
    EXPECT_FALSE(switchOf(written, weather));
    EXPECT_TRUE(first.changed);

    // The second plan takes the first one's output and journal. Both forms are found in the list
    // this time, so repeated runs do not make it grow.
    const MenuBarSwitchPlan second = makeOrFail(first.data, requested, first.journalAfterWrite, live);
    EXPECT_FALSE(second.changed);
    EXPECT_TRUE(identical(decodeOrFail(second.data), written));
    EXPECT_EQ(second.journalAfterWrite, first.journalAfterWrite);
}

TEST_F(MenuBarSwitchPlanTest, appends_follow_ascending_identifier_order_and_skip_equal_dictionaries)
{
    const std::string zeta = "com.example.zeta";
    const std::string alpha = "com.example.alpha";
    const std::string beta = "com.example.beta";
    // Among the existing locations alpha's bundle form counts as present; beta's location form
    // and a bundle form with an extra key are other dictionaries, and zeta's executable moved.
    const V existingAlpha = V::dictionary({{"bundle", V::dictionary({{"_0", V::string(alpha)}})}});
    // Its identifier is also beta, but the extra key makes it a different dictionary. Presence is
    // judged by the whole dictionary and not by the identifier, so beta's bundle form is still
    // appended.
    const V betaWithExtraKey = V::dictionary({{"bundle", V::dictionary({{"_0", V::string(beta)}, {"version", V::integer(2)}})}});
    const V list = V::array({
        bundleForm(zeta),
        V::dictionary(
            {{"menuItemLocations", V::array({locationForm(beta), existingAlpha, betaWithExtraKey, executableForm("file:///old/zeta")})},
             {"isAllowed", V::boolean(true)}}),
    });
    // Three running applications share one entry, whose own identifier is zeta; alpha and beta are
    // named only in its locations.
    const Executables live{{alpha, "file:///alpha"}, {beta, "file:///beta"}, {zeta, "file:///zeta"}};
    const MenuBarSwitchPlan plan = makeOrFail(encodeOrFail(list), {zeta, beta, alpha}, {}, live);

    const V written = decodeOrFail(plan.data);
    const PlistArray& appended = *written.asArray()->at(1).asDictionary()->find("menuItemLocations")->asArray();
    // The four locations already there stay in front, the outdated zeta URL among them. Then alpha
    // adds its executable only, beta both forms and zeta both forms: 4 + 1 + 2 + 2 = 9.
    const PlistArray expected{
        locationForm(beta),
        existingAlpha,
        betaWithExtraKey,
        executableForm("file:///old/zeta"),
        executableForm("file:///alpha"),
        bundleForm(beta),
        executableForm("file:///beta"),
        bundleForm(zeta),
        executableForm("file:///zeta"),
    };
    EXPECT_TRUE(identical(V::array(appended), V::array(expected))) << dumpLines(V::array(appended));
    EXPECT_EQ(plan.handled, (Names{alpha, beta, zeta}));
    // Only the entry's own identifier is owned, although all three requests are handled through
    // it.
    EXPECT_EQ(plan.journalAfterWrite, Names{zeta});
}

TEST_F(MenuBarSwitchPlanTest, locations_that_are_not_an_array_are_replaced_only_when_something_is_appended)
{
    const V list =
        V::array({bundleForm("com.a"),
                  V::dictionary({{"isAllowed", V::boolean(true)}, {"menuItemLocations", V::string("odd")}, {"after", V::integer(1)}})});
    const auto data = encodeOrFail(list);

    // Without an executable there is nothing to append, so the odd value stays and just the switch
    // changes.
    const MenuBarSwitchPlan notRunning = makeOrFail(data, {"com.a"}, {});
    // The decoded list gets a name of its own because kept refers into it; a temporary would be
    // gone by the next line.
    const V keptList = decodeOrFail(notRunning.data);
    const PlistDictionary& kept = *keptList.asArray()->at(1).asDictionary();
    EXPECT_EQ(*kept.find("menuItemLocations"), V::string("odd"));
    EXPECT_EQ(*kept.find("isAllowed"), V::boolean(false));

    const MenuBarSwitchPlan running = makeOrFail(data, {"com.a"}, {}, {{"com.a", "file:///a"}});
    const V replacedList = decodeOrFail(running.data);
    const PlistDictionary& replaced = *replacedList.asArray()->at(1).asDictionary();
    // The new array takes the place of the text between isAllowed and after, so the order of keys
    // is kept here too.
    EXPECT_TRUE(identical(V::dictionary(replaced),
                          V::dictionary({{"isAllowed", V::boolean(false)},
                                         {"menuItemLocations", V::array({bundleForm("com.a"), executableForm("file:///a")})},
                                         {"after", V::integer(1)}})));

    // Missing locations are added after the existing keys.
    const V missing = V::array({bundleForm("com.a"), V::dictionary({{"isAllowed", V::boolean(true)}})});
    const MenuBarSwitchPlan added = makeOrFail(encodeOrFail(missing), {"com.a"}, {}, {{"com.a", "file:///a"}});
    const V addedList = decodeOrFail(added.data);
    const PlistDictionary& entry = *addedList.asArray()->at(1).asDictionary();
    // Checked first, as the next line reads the second entry.
    ASSERT_EQ(entry.size(), 2u);
    EXPECT_EQ(entry.entries()[1].key, "menuItemLocations");
}

TEST_F(MenuBarSwitchPlanTest, xml_input_is_planned_and_written_as_binary)
{
    // The XML fixture must hold the same list as the binary one, since the last check compares the
    // plans made from both.
    const MenuBarSwitchPlan plan = makeOrFail(readPlistFixture("tracked_applications.xml"), {"com.example.notes"}, {});
    EXPECT_TRUE(std::string(plan.data.begin(), plan.data.end()).starts_with("bplist00"));
    EXPECT_TRUE(identical(decodeOrFail(plan.data), decodeOrFail(makeOrFail(fixture, {"com.example.notes"}, {}).data)));
}

TEST_F(MenuBarSwitchPlanTest, python_reads_the_written_list)
{
    // One plan that turns switches off, appends locations, turns battery back on and meets an
    // identifier that is not ASCII, so the outside reader sees each kind of change at once.
    const MenuBarSwitchPlan plan =
        makeOrFail(fixture, {"com.example.weather", "com.example.理栏"}, {"com.example.battery"}, {{"com.example.weather", weatherURL}});
    const auto independent = testing::pythonDump(plan.data);
    if (!independent)
        GTEST_SKIP() << "python3 is not installed";
    // Encoder and decoder could share a mistake and still agree with each other. Python's reader
    // is independent of both, so equal dumps show that the written bytes are a proper property
    // list.
    EXPECT_EQ(*independent, dumpLines(decodeOrFail(plan.data)));
}

}  // namespace
}  // namespace lilanbao
