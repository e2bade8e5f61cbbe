// Icons seen for the first time, and the first icon of an application added by hand.
#include "controller/app_controller.h"

#include "layout/added_applications.h"
#include "layout/positions.h"
#include "support/controller_bed.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

// Builds the menu bar that the arrival tests run against, and that Bed hands to the controller.
// Applications a to e are running with one status item each, so the first scan finds them.
// Application f is part of the scenario but not started; its icon first turns up when a test
// launches it after the controller is up. Each test then moves the clock by hand and compares the
// store, the status message and the simulated switches.
virtualmac::Scenario fiveApps()
{
    std::vector<virtualmac::ScenarioApplication> apps;
    for (const char* id : {"a", "b", "c", "d", "e"})
        apps.push_back(application(id, std::string("com.") + id, {statusItem(id)}));
    // The item is described up front, so launching "f" is all a test needs to make its icon
    // appear.
    auto newcomer = application("f", "com.f", {statusItem("f")});
    newcomer.running = false;
    apps.push_back(newcomer);
    return scenarioWith(apps);
}

// Leaves com.f out of both the profile and the seen list, so it is the one bundle that counts as
// new. Only the exact text "collect" gives the collecting policy; any other text means show. The
// collected order has b before a, the reverse of the alphabet, so a re-sorted list cannot pass for
// one that was kept and appended to.
std::string settingsWith(const std::string& policy)
{
    return testing::SettingsBuilder()
        .profile("P", "n", {{"com.a", "收纳"}, {"com.b", "收纳"}})
        .collectedOrder({"com.b|b|0", "com.a|a|0"})
        .seen({"com.c", "com.d", "com.e"}, policy == "collect" ? NewIconPolicy::collect : NewIconPolicy::show)
        .json();
}

struct Bed : testing::ControllerBed {
    // A null pointer stands for no settings file, as on a fresh installation. The controller is
    // launched here, so the first scan and the seeding of the catalog are done before the test
    // body starts.
    Bed(const char* settings)
        : ControllerBed(fiveApps(), settings)
    {
        launch();
    }
    // Reads through the additions optional, so call it only on a bed whose store has additions.
    // After launch the controller has filled them in.
    const NewIconCatalog& catalog() { return controller->store().value().additions->catalog; }
    void launchNewcomer()
    {
        session().launch("f");
        dispatch().advance(3);
    }
};

TEST(arrivals, a_fresh_installation_takes_every_icon_as_known)
{
    Bed bed(nullptr);
    const auto& additions = bed.controller->store().value().additions;
    ASSERT_TRUE(additions);
    EXPECT_TRUE(additions->catalog.seeded);
    EXPECT_EQ(additions->catalog.knownBundles, (std::set<std::string>{"com.a", "com.b", "com.c", "com.d", "com.e"}));
    EXPECT_TRUE(additions->catalog.pending.empty());
    EXPECT_TRUE(additions->onboardingComplete) << "the first-run organization is offered right after seeding";
    // A second Store over the same files reads what was written, so this fails if the additions
    // exist only in the controller's memory.
    EXPECT_TRUE(Store(bed.platform.files).value().additions) << "saved";
}

TEST(arrivals, an_existing_user_is_not_offered_the_first_run_organization)
{
    // A profile without any additions marks the existing user, even though none of the five
    // running bundles is listed as seen.
    Bed bed(R"({"activeID":"P","profiles":[{"id":"P","name":"n","sections":{}}]})");
    EXPECT_TRUE(bed.controller->store().value().additions->onboardingComplete);
}

TEST(arrivals, a_new_icon_waits_for_review_or_is_collected_last_by_policy)
{
    {
        // The block ends the first bed before the second one is built, so the two policies do not
        // share a simulated system.
        const std::string settings = settingsWith("show");
        Bed bed(settings.c_str());
        bed.launchNewcomer();
        EXPECT_EQ(bed.catalog().pending.size(), 1u);
        EXPECT_TRUE(bed.catalog().pending.contains("com.f"));
        // The settings hold no entry for com.f, so 显示 is what a bundle without a chosen position
        // gets.
        EXPECT_EQ(section(bed.controller->store().value(), "com.f"), "显示") << "it stays in the menu bar";
        EXPECT_FALSE(bed.session().switchedOff("f"));
    }
    const std::string settings = settingsWith("collect");
    Bed bed(settings.c_str());
    bed.launchNewcomer();
    EXPECT_TRUE(bed.catalog().pending.empty());
    const Profile& profile = bed.controller->store().value().profiles[0];
    EXPECT_EQ(profile.sections.at("com.f"), "收纳");
    // The stored order was b, a; the new key com.f|f|0 follows them and the older entries keep
    // their places.
    EXPECT_EQ(profile.collectedOrder, (std::vector<std::string>{"com.b|b|0", "com.a|a|0", "com.f|f|0"})) << "placed last";
    EXPECT_TRUE(bed.session().switchedOff("f"));
}

TEST(arrivals, configured_applications_are_never_new_and_a_quiet_scan_saves_nothing)
{
    const std::string settings = settingsWith("show");
    Bed bed(settings.c_str());
    EXPECT_TRUE(bed.catalog().pending.empty()) << "a and b have positions, c to e are known";

    // Any further save would fail and say so.
    bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
    // Counted after launch, so that saves made while starting up do not matter. Attempts are
    // counted rather than successes, because with the fault set a write would fail and leave the
    // file as it was.
    const int writes = bed.platform.faulty.writeAttempts();
    bed.controller->features().newIcons.observeNewIcons(bed.controller->scan().items());
    EXPECT_EQ(bed.platform.faulty.writeAttempts(), writes) << "nothing new, nothing written";

    // Writing still fails here, so recording com.f as new cannot be saved.
    bed.session().launch("f");
    bed.dispatch().advance(3);
    auto scanned = bed.controller->scan().items();
    // A rolled-back record leaves com.f unknown, so handing the items over again meets it as new
    // once more and the message checked next belongs to a failed save.
    bed.controller->features().newIcons.observeNewIcons(scanned);
    EXPECT_EQ(bed.controller->message().toStdString(), "未能保存新图标记录");
    EXPECT_TRUE(bed.catalog().pending.empty()) << "rolled back";
}

TEST(arrivals, the_first_icon_of_an_added_application_is_adopted_and_collected)
{
    // com.f already has a position and an entry among the added applications, but no icon of it
    // has been observed yet. The temporary JSON string lives until this declaration ends, so its
    // pointer is good only while the bed is being constructed.
    Bed bed(testing::SettingsBuilder().profile("P", "n", {{"com.f", "收纳"}}).added("com.f", "F").json().c_str());
    ASSERT_TRUE(awaitingFirstIcon(bed.controller->store().value(), "com.f"));
    bed.session().launch("f");
    bed.dispatch().advance(0.5);  // the launch handler looks at once
    EXPECT_FALSE(awaitingFirstIcon(bed.controller->store().value(), "com.f"));
    EXPECT_EQ(bed.controller->store().value().addedApplications->at("com.f").observedBundleIDs, std::set<std::string>{"com.f"});
    const auto& items = bed.controller->scan().items();
    // Counts the key instead of looking for it, so a second entry for the same icon fails as well
    // as a missing one.
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const BarItemPtr& item) { return item->key == "com.f|f|0"; }), 1);
    // Adoption is checked after half a second; the switch itself is given two more seconds to go
    // off.
    bed.dispatch().advance(2);
    EXPECT_TRUE(bed.session().switchedOff("f"));
}

TEST(arrivals, a_first_icon_that_cannot_be_saved_is_neither_kept_in_memory_nor_adopted)
{
    Bed bed(testing::SettingsBuilder().profile("P", "n", {{"com.f", "收纳"}}).added("com.f", "F").json().c_str());
    // The fault is set after the bed has launched, so only the saving of the first icon is hit and
    // not the start.
    bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
    bed.session().launch("f");
    bed.dispatch().advance(0.5);
    EXPECT_TRUE(awaitingFirstIcon(bed.controller->store().value(), "com.f")) << "rolled back";
    bed.dispatch().advance(20);
    EXPECT_TRUE(awaitingFirstIcon(bed.controller->store().value(), "com.f")) << "no scan keeps it in memory either";

    bed.platform.faulty.heal();
    // Application f keeps running throughout, so a refresh is enough to find its icon again; it
    // need not be relaunched.
    bed.controller->refresh();
    bed.dispatch().advance(3);
    EXPECT_FALSE(awaitingFirstIcon(bed.controller->store().value(), "com.f")) << "a later look records it";
    EXPECT_TRUE(bed.session().switchedOff("f"));
}

TEST(arrivals, organization_positions_are_checked_then_applied_together)
{
    const std::string settings = settingsWith("show");
    Bed bed(settings.c_str());
    bed.launchNewcomer();
    ASSERT_TRUE(bed.catalog().pending.contains("com.f"));

    // com.c asks for a valid position, com.d for one that does not exist. One bad entry refuses
    // the whole call, so com.c must not be moved either.
    EXPECT_FALSE(bed.controller->features().organizationSheets.applyOrganizationPositions({{"com.c", "收纳"}, {"com.d", "elsewhere"}}, {},
                                                                                          std::nullopt));
    // 隐藏 is a valid position, so it is the system's own bundle that gets this call refused.
    EXPECT_FALSE(bed.controller->features().organizationSheets.applyOrganizationPositions({{"com.apple.clock", "隐藏"}}, {}, std::nullopt));
    EXPECT_FALSE(bed.controller->store().value().profiles[0].sections.contains("com.c")) << "nothing applied";

    // com.f is passed as handled without a position: it leaves the pending set, though nothing is
    // chosen for it here.
    EXPECT_TRUE(bed.controller->features().organizationSheets.applyOrganizationPositions({{"com.c", "收纳"}, {"com.d", "隐藏"}}, {"com.f"},
                                                                                         NewIconPolicy::collect));
    const Settings& applied = bed.controller->store().value();
    EXPECT_EQ(applied.profiles[0].sections.at("com.d"), "隐藏");
    // The order was b, a and becomes b, a, c. com.d is hidden rather than collected, so it does
    // not take the last place.
    EXPECT_EQ(applied.profiles[0].collectedOrder.back(), "com.c|c|0") << "newly collected go last";
    EXPECT_TRUE(bed.catalog().pending.empty()) << "handled";
    EXPECT_EQ(applied.additions->newIconPolicy, NewIconPolicy::collect);
    bed.dispatch().advance(2);
    EXPECT_TRUE(bed.session().switchedOff("c"));

    // Trust is withdrawn last, because the steps above need it. The request for com.e is valid in
    // itself, which leaves the missing permission as the reason for the refusal.
    bed.session().setTrusted(false);
    EXPECT_FALSE(bed.controller->features().organizationSheets.applyOrganizationPositions({{"com.e", "收纳"}}, {}, std::nullopt));
    EXPECT_EQ(bed.controller->message().toStdString(), "请先开启设备控制权限");
}

}  // namespace
}  // namespace lilanbao
