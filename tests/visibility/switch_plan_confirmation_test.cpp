// The confirmation rule: a second plan over the written value, with the first plan's journal
// after the write as the owned set and everything else the same, changes nothing.

#include "visibility/menu_bar_switch_plan.h"

#include "switch_plan_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace lilanbao {
namespace {

using testing::bundleForm;
using testing::decodeOrFail;
using testing::encodeOrFail;
using testing::executableForm;
using testing::Executables;
using testing::locationForm;
using testing::makeOrFail;
using testing::Names;
using V = PlistValue;

// Plans twice: the first plan's data and after-write journal become the second plan's input and
// owned set, while the requested names and live executables stay the same.
void expectConfirmed(std::span<const std::uint8_t> data, const Names& requested, const Names& owned, const Executables& live)
{
    const MenuBarSwitchPlan first = makeOrFail(data, requested, owned, live);
    const MenuBarSwitchPlan second = makeOrFail(first.data, requested, first.journalAfterWrite, live);
    EXPECT_FALSE(second.changed);
    // Compares decoded values rather than bytes, so a difference in encoding alone would not fail
    // the rule.
    EXPECT_TRUE(identical(decodeOrFail(second.data), decodeOrFail(first.data)));
    EXPECT_EQ(second.handled, first.handled);
    // The second plan starts from the journal the first one ended with, so it must claim nothing
    // new before its write.
    EXPECT_EQ(second.journalBeforeWrite, first.journalAfterWrite);
    EXPECT_EQ(second.journalAfterWrite, first.journalAfterWrite);

    // What holds for every plan.
    EXPECT_TRUE(std::includes(requested.begin(), requested.end(), first.handled.begin(), first.handled.end()));
    // std::includes needs both ranges sorted by the same order. The write may only drop names from
    // the journal, so every name in it afterwards was already there before.
    EXPECT_TRUE(std::includes(first.journalBeforeWrite.begin(), first.journalBeforeWrite.end(), first.journalAfterWrite.begin(),
                              first.journalAfterWrite.end()));
    // Names owned on entry must still be in the journal before the write, even those no longer
    // requested.
    EXPECT_TRUE(std::includes(first.journalBeforeWrite.begin(), first.journalBeforeWrite.end(), owned.begin(), owned.end()));
}

TEST(SwitchPlanConfirmationTest, holds_for_the_fixture_list)
{
    const auto fixture = testing::readPlistFixture("tracked_applications.bplist");
    const Executables live{{"com.example.weather", "file:///Applications/Weather.app/Contents/MacOS/Weather"},
                           {"com.example.music.helper", "file:///Applications/Music.app/Contents/Helpers/helper"},
                           {"com.example.notes", "file:///Applications/Notes.app/Contents/MacOS/Notes"}};
    // Each case pairs the names to hide now with those already owned. In "hide and release", for
    // example, weather is requested while battery and notes are owned but not requested.
    const struct {
        const char* name;
        Names requested;
        Names owned;
    } cases[] = {
        {"hide running applications", {"com.example.weather", "com.example.music.helper", "com.example.notes"}, {}},
        {"hide and release", {"com.example.weather"}, {"com.example.battery", "com.example.notes"}},
        {"release everything", {}, {"com.example.battery", "com.example.weather", "com.example.gone"}},
        {"user's own switch requested", {"com.example.vpn", "com.example.weather.widget"}, {}},
    };
    for (const auto& c : cases) {
        // Adds the case name to failures reported inside the shared helper, which would otherwise
        // not tell the cases apart.
        SCOPED_TRACE(c.name);
        expectConfirmed(fixture, c.requested, c.owned, live);
    }
}

// Random lists in which each manageable application has one pair, as the system keeps them:
// both location forms, odd entries, system entries, existing executable locations.
class RandomList {
public:
    // The seed fixes the sequence of draws, so a failing list can be built again from its number.
    explicit RandomList(unsigned seed)
        : random_(seed)
    {
    }

    std::vector<std::uint8_t> list()
    {
        std::vector<std::string> identities = pool_;
        std::shuffle(identities.begin(), identities.end(), random_);
        // Shuffling first makes the kept prefix a random selection without repeats. The modulus is
        // one above the pool size, so with ten names the length runs from 0 to 10.
        identities.resize(random_() % (identities.size() + 1));
        PlistArray elements;
        for (const std::string& identity : identities) {
            // Elements alternate between an identity and its settings, so both pushes belong
            // together. The identity takes either form with equal chance.
            elements.push_back(chance(2) ? bundleForm(identity) : locationForm(identity));
            elements.push_back(settings());
        }
        // One list in five also ends with a pair identified by an executable location instead of a
        // bundle.
        if (chance(5)) {
            elements.push_back(executableForm("file:///usr/bin/unnamed"));
            elements.push_back(V::dictionary({{"isAllowed", V::boolean(true)}}));
        }
        return encodeOrFail(V::array(std::move(elements)));
    }

    // Picks each pool name with a chance of one in three. Names that are not manageable can be
    // drawn too, so the requested and owned sets may hold them.
    Names subset()
    {
        Names names;
        for (const std::string& name : pool_) {
            if (chance(3))
                names.insert(name);
        }
        return names;
    }

    Executables executables()
    {
        Executables live;
        // Same URL pattern as the executable locations in settings(), so a listed location can
        // match a live executable.
        for (const std::string& name : subset())
            live[name] = "file:///Applications/" + name + "/exe";
        return live;
    }

private:
    // True about once in oneIn draws; chance(3) holds when the draw is divisible by 3. oneIn must
    // not be zero.
    bool chance(unsigned oneIn) { return random_() % oneIn == 0; }
    const std::string& anyName() { return pool_[random_() % pool_.size()]; }

    V settings()
    {
        // A malformed entry: a string where the settings dictionary belongs.
        if (chance(12))
            return V::string("not a dictionary");
        PlistDictionary entry;
        if (chance(3))
            entry.append("lastSeen", V::date(7.5e8));
        // The key is missing in one entry of twelve, and when present it is an integer instead of
        // a boolean one time in ten. Otherwise it is true about two times in three.
        if (!chance(12))
            entry.append("isAllowed", chance(10) ? V::integer(1) : V::boolean(!chance(3)));
        if (!chance(6)) {
            PlistArray locations;
            // Draws 0 to 3 locations. Names are picked independently, so one entry may repeat a
            // name or point at another application.
            for (unsigned i = random_() % 4; i > 0; --i) {
                const std::string& name = anyName();
                switch (random_() % 4) {
                case 0:
                    locations.push_back(bundleForm(name));
                    break;
                case 1:
                    locations.push_back(locationForm(name));
                    break;
                case 2:
                    locations.push_back(executableForm("file:///Applications/" + name + "/exe"));
                    break;
                default:
                    // A path that executables() never produces, so it matches no live executable.
                    locations.push_back(executableForm("file:///elsewhere/" + name));
                    break;
                }
            }
            // One time in ten the key holds an integer instead of an array, and the locations
            // built above are dropped.
            entry.append("menuItemLocations", chance(10) ? V::integer(0) : V::array(std::move(locations)));
        }
        // Unrelated data that has to survive decoding and encoding: a negative integer and the
        // largest 64-bit unsigned value, which no signed integer can hold.
        if (chance(4))
            entry.append("extra", V::dictionary({{"n", V::integer(-3)}, {"u", V::unsignedInteger(~0ull)}}));
        return V::dictionary(std::move(entry));
    }

    std::mt19937 random_;
    // The first six names pass manageable(). The last four each fail a different check: the
    // com.apple. prefix, the pid: prefix, the '|' character and the application's own identifier.
    const std::vector<std::string> pool_{"com.example.a", "com.example.b",   "com.example.c", "com.example.d",        "com.example.e",
                                         "com.example.f", "com.apple.clock", "pid:77",        "com.example.g|item|0", "com.lilanbao.app"};
};

TEST(SwitchPlanConfirmationTest, holds_for_random_lists_with_one_pair_per_application)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomList random(seed);
        // The list and both sets are drawn in separate statements, because the order in which
        // function arguments are evaluated is unspecified and would change what a seed produces.
        const auto list = random.list();
        const Names requested = random.subset();
        const Names owned = random.subset();
        expectConfirmed(list, requested, owned, random.executables());
        // Stops at the first failing seed, so the output shows one list rather than up to 300.
        if (::testing::Test::HasFailure())
            break;
    }
}

}  // namespace
}  // namespace lilanbao
