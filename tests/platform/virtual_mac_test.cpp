/*
 * Drives a simulated Mac from the outside and checks it through what a program could observe. A
 * test builds a session over a temporary home, from a scenario of its own or the default one. It
 * then changes the session, the scenario or a file, and reads the result back through the
 * preference, accessibility, workspace and login item ports or from the files in the home. Virtual
 * time moves by hand: work queued for the main queue waits until the test runs or advances the
 * dispatch, so counters are checked after that. The preference helpers at the top depend on an
 * access scope that the test opens first through the bookmarks.
 */
#include "platform/virtualmac/virtual_mac.h"

#include "menubar/scanner.h"
#include "plist/plist_codec.h"
#include "support/items.h"
#include "support/temporary_folder.h"
#include "support/test_mac.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

namespace lilanbao {
namespace {

using testing::application;
using testing::keysOf;
using testing::scenarioWith;
using testing::statusItem;
using testing::TestMac;
using Keys = std::vector<std::string>;

// The domain under which both the direct read and the suite write below find trackedApplications.
constexpr const char* domain = "group.com.apple.controlcenter";

// The read takes the container as text ending in a slash, while setContainer takes the bare path,
// so this form is for reading.
std::string containerPath(TestMac& mac)
{
    return mac.session().controlCenterContainer().string() + "/";
}

// The tracked-application list as the preference file holds it.
PlistArray trackedList(TestMac& mac)
{
    // The result is empty when the value is absent or is not data. A closed access scope looks the
    // same as an empty list, so open the scope before drawing conclusions from it.
    auto& preferences = mac.mac.preferences();
    const auto value = preferences.copyAppValueWithContainer("trackedApplications", domain, containerPath(mac));
    const auto* data = value ? std::get_if<PreferenceData>(&*value) : nullptr;
    if (!data)
        return {};
    // The preference is a property list stored as data inside another one, hence the second
    // decoding. A present value is expected to decode to an array: std::get throws on a decoding
    // error and so fails the test.
    auto decoded = decodePlist(*data);
    return *std::get<PlistValue>(decoded).asArray();
}

// Names the identities in list order, so result i belongs to list element 2 * i. setAllowed relies
// on that mapping.
std::vector<std::string> trackedBundles(TestMac& mac)
{
    std::vector<std::string> bundles;
    const PlistArray list = trackedList(mac);
    // The list alternates an identity and its switch: elements 0 and 1 are the first pair, 2 and 3
    // the second. Stepping by two visits the identities.
    for (std::size_t i = 0; i < list.size(); i += 2) {
        const PlistDictionary* identity = list[i].asDictionary();
        // Some identities are wrapped in a location dictionary. Unwrapping it here lets both
        // shapes go through the same bundle lookup, and an identity without a bundle counts as an
        // executable.
        if (const PlistValue* location = identity->find("location"))
            identity = location->asDictionary();
        if (const PlistValue* bundle = identity->find("bundle"))
            bundles.push_back(*bundle->asDictionary()->find("_0")->asString());
        else
            bundles.push_back("(executable)");
    }
    // Duplicates are kept and nothing is sorted, since dropping or moving a name would break the
    // match with the pairs.
    return bundles;
}

// Flips the switch of every pair naming `bundle` (or the executable pair when absent) and writes
// the list through the preference suite, as the program does.
bool setAllowed(TestMac& mac, const std::optional<std::string>& bundle, bool allowed)
{
    // Returns false when the container is refused or the write fails. Without an open scope the
    // list read here is empty, so no switch is flipped before the refusal.
    PlistArray list = trackedList(mac);
    const std::vector<std::string> bundles = trackedBundles(mac);
    // The switch of pair i sits at 2 * i + 1: in a list of three pairs, the third bundle has i = 2
    // and its switch is element 5. The loop goes on after a match, so repeated pairs are flipped
    // too.
    for (std::size_t i = 0; i < bundles.size(); ++i)
        if (bundles[i] == bundle.value_or("(executable)"))
            list[2 * i + 1].asDictionary()->set("isAllowed", PlistValue::boolean(allowed));
    // The whole list is encoded again, because the preference holds it as one block of data and a
    // single switch cannot be written alone.
    auto encoded = encodeBinaryPlist(PlistValue::array(list));
    auto suite = mac.mac.preferences().makeSuite(domain);
    if (!suite->setContainer(mac.session().controlCenterContainer()))
        return false;
    suite->setValue("trackedApplications", std::get<std::vector<std::uint8_t>>(encoded));
    // Setting the value is not enough; the outcome of the synchronize is what tells the caller
    // whether the switch was written.
    return suite->synchronize();
}

TEST(virtual_mac, reading_and_writing_switches_needs_an_open_scope)
{
    // The same read is tried before, during and after the scope, so that only the scope can
    // explain the difference.
    TestMac mac(scenarioWith({application("a", "com.a", {statusItem("x")})}));
    auto& preferences = mac.mac.preferences();
    EXPECT_FALSE(preferences.copyAppValueWithContainer("trackedApplications", domain, containerPath(mac)));
    EXPECT_FALSE(setAllowed(mac, "com.a", false));
    // The refused write must also leave no trace in the session.
    EXPECT_FALSE(mac.session().switchedOff("a"));

    const auto file = mac.session().controlCenterPreferenceFile();
    ASSERT_TRUE(mac.mac.bookmarks().startAccessing(file));
    EXPECT_TRUE(preferences.copyAppValueWithContainer("trackedApplications", domain, containerPath(mac)));
    // The scope is open here, so this failure comes from the container path alone.
    EXPECT_FALSE(preferences.copyAppValueWithContainer("trackedApplications", domain, "/elsewhere/"));
    mac.mac.bookmarks().stopAccessing(file);
    EXPECT_FALSE(preferences.copyAppValueWithContainer("trackedApplications", domain, containerPath(mac)));
}

// The status file keeps each entry of its long arrays while the entry stays as it was: what it
// shows after each change is the session as it is, entry by entry.
TEST(virtual_mac, the_status_file_follows_every_change_entry_by_entry)
{
    // Two items of one application share a title, so entries that look alike but stand in
    // different places must still be told apart.
    TestMac mac(scenarioWith({application("a", "com.a", {statusItem("a1"), statusItem("a2")}), application("b", "com.b", {statusItem("b")}),
                              application("c", "com.c", {statusItem("same"), statusItem("same")})}));
    // Compares the freshly written status with the session by index, which catches a kept entry
    // that is stale, missing or out of order. A failed ASSERT leaves only this lambda, so the
    // later steps still run.
    const auto expectAsSession = [&](const std::string& step) {
        SCOPED_TRACE(step);
        const auto status = nlohmann::json::parse(mac.mac.statusJson());
        const auto bar = mac.session().menuBar();
        ASSERT_EQ(status["menuBar"].size(), bar.size());
        for (std::size_t i = 0; i < bar.size(); ++i) {
            EXPECT_EQ(status["menuBar"][i]["owner"], bar[i].owner) << i;
            EXPECT_EQ(status["menuBar"][i]["title"], bar[i].title) << i;
            EXPECT_EQ(status["menuBar"][i]["x"].get<double>(), bar[i].frame.x) << i;
            // The file says whether an icon is drawn, while the session says whether it is
            // covered, hence the negation.
            EXPECT_EQ(status["menuBar"][i]["onScreen"].get<bool>(), !bar[i].covered) << i;
        }
        const auto processes = mac.session().runningProcesses();
        ASSERT_EQ(status["running"].size(), processes.size());
        for (std::size_t i = 0; i < processes.size(); ++i) {
            EXPECT_EQ(status["running"][i]["id"], processes[i].appId) << i;
            EXPECT_EQ(status["running"][i]["pid"], processes[i].pid) << i;
            EXPECT_EQ(status["running"][i]["switchedOff"].get<bool>(), mac.session().switchedOff(processes[i].appId)) << i;
        }
        EXPECT_EQ(status["events"].get<std::vector<std::string>>(), mac.session().eventLog());
    };
    expectAsSession("at start");
    mac.session().quit("b");
    expectAsSession("b quit");
    mac.session().launch("b");
    expectAsSession("b back");
    mac.session().relaunch("a");
    expectAsSession("a relaunched");
    mac.session().setFrontApplication("c");
    expectAsSession("c in front");
    // Odd turns repeat one text and even turns add a new one, from event 0 to event 618. Equal
    // neighbours at shifted positions would expose entries matched to the wrong place once old
    // ones are dropped.
    for (int i = 0; i < 620; ++i)
        mac.session().logEvent(i % 2 ? "the same event" : "event " + std::to_string(i));
    expectAsSession("the log trimmed");
    // Shrinking is the other hard case: entries kept from earlier steps must disappear along with
    // their applications.
    mac.session().quit("a");
    mac.session().quit("b");
    mac.session().quit("c");
    expectAsSession("nothing runs");
}

TEST(virtual_mac, switched_off_applications_lose_their_items_until_switched_on)
{
    // The three applications cover the identity shapes that trackedBundles tells apart: a plain
    // bundle, no bundle at all, and a bundle wrapped in a location.
    auto bare = application("bare", std::nullopt, {statusItem("cpu")});
    auto located = application("located", "com.located", {statusItem("l")});
    located.locationIdentity = true;
    TestMac mac(scenarioWith({application("a", "com.a", {statusItem("x")}), bare, located}));
    // Without this scope the helpers would read an empty list and the writes would be refused.
    ASSERT_TRUE(mac.mac.bookmarks().startAccessing(mac.session().controlCenterPreferenceFile()));
    EXPECT_EQ(trackedBundles(mac), (std::vector<std::string>{"com.a", "(executable)", "com.located"}));

    // Kept from before the switch is flipped, to check later both that this element stops
    // answering and that the item's key comes back the same.
    const auto before = Scanner::scan(mac.services(), std::string("com.a"));
    ASSERT_EQ(before.size(), 1u);
    // Pairs the name in the tracked list with the scenario's id. The empty optional selects the
    // executable pair, as setAllowed replaces it with that label.
    for (const auto& [bundle, appId] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {"com.a", "a"}, {std::nullopt, "bare"}, {"com.located", "located"}}) {
        ASSERT_TRUE(setAllowed(mac, bundle, false)) << appId;
        EXPECT_TRUE(mac.session().switchedOff(appId)) << appId;
    }
    EXPECT_TRUE(Scanner::scan(mac.services()).empty());
    EXPECT_FALSE(mac.mac.accessibility().copyAttributeValue(before[0]->element, "AXRole").ok())
        << "the element of a switched-off item is gone";

    ASSERT_TRUE(setAllowed(mac, "com.a", true));
    // The element differs but the key does not, so whoever remembers an item across a switch has
    // to hold its key rather than its element.
    const auto after = Scanner::scan(mac.services(), std::string("com.a"));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_FALSE(after[0]->element == before[0]->element) << "a returning item is a new element";
    EXPECT_EQ(keysOf(after), keysOf(before));
}

TEST(virtual_mac, only_registered_applications_are_tracked)
{
    // Neither registered nor running at the start, so that launching and registering can be
    // observed one after the other.
    auto fresh = application("fresh", "com.fresh", {statusItem("f")});
    fresh.registered = false;
    fresh.running = false;
    auto scenario = scenarioWith({application("a", "com.a", {statusItem("x")}), fresh});
    TestMac mac(scenario);
    ASSERT_TRUE(mac.mac.bookmarks().startAccessing(mac.session().controlCenterPreferenceFile()));

    EXPECT_TRUE(mac.session().launch("fresh"));
    // Launching alone does not add an entry to the list.
    EXPECT_EQ(trackedBundles(mac), std::vector<std::string>{"com.a"});
    EXPECT_EQ(Scanner::scan(mac.services(), std::string("com.fresh")).size(), 1u) << "its icon shows all the same";

    // Index 1 is the fresh application, second in the list given above.
    scenario.applications[1].registered = true;
    // This local copy still says it is not running, although the session has launched it. Applying
    // the copy without this line would describe a stopped application.
    scenario.applications[1].running = true;
    mac.session().applyScenario(scenario);
    EXPECT_EQ(trackedBundles(mac), (std::vector<std::string>{"com.a", "com.fresh"}));
}

TEST(virtual_mac, live_scenario_edits_launch_quit_and_relaunch)
{
    TestMac mac(scenarioWith({application("a", "com.a", {statusItem("x")}), application("b", "com.b", {statusItem("y")})}));
    // Counts callbacks rather than changes, which is what shows below that several changes can
    // arrive as one.
    int notifications = 0;
    const auto token = mac.mac.workspace().observeRunningApplications([&] { ++notifications; });
    // Gives 0 for an application that is not running, so the checks below can tell gone from
    // relaunched under a new process id.
    const auto pidOf = [&](const std::string& bundle) {
        for (const auto& app : mac.mac.workspace().runningApplications())
            if (app.bundleIdentifier == bundle)
                return app.pid;
        return 0;
    };
    const int firstPid = pidOf("com.a");

    // A copy of the live scenario with two edits, so that applying the file quits one application
    // and relaunches the other in a single step.
    auto edited = mac.session().scenario();
    edited.application("b")->running = false;
    // Raising the count asks for a relaunch while running stays true; the changed process id below
    // is the proof.
    edited.application("a")->relaunchCount = 1;
    testing::writeFile(mac.mac.scenarioFile(), virtualmac::writeScenario(edited));
    EXPECT_TRUE(mac.mac.pollScenarioFile());
    EXPECT_FALSE(mac.mac.pollScenarioFile()) << "an unchanged file is not applied twice";

    EXPECT_EQ(pidOf("com.b"), 0);
    EXPECT_NE(pidOf("com.a"), 0);
    EXPECT_NE(pidOf("com.a"), firstPid);
    EXPECT_EQ(notifications, 0) << "observers hear about it on the main queue";
    mac.dispatch.runMain();
    // One quit and one relaunch reach the observer as a single call.
    EXPECT_EQ(notifications, 1);

    // Written explicitly so that the file read next shows the state after the edit. The quotes in
    // the searches make them match a whole identifier and not part of a longer one.
    mac.mac.writeStatus();
    const std::string status = testing::readFile(mac.mac.statusFile());
    EXPECT_NE(status.find("\"com.a\""), std::string::npos);
    EXPECT_EQ(status.find("\"com.b\""), std::string::npos);

    testing::writeFile(mac.mac.scenarioFile(), "{ not a scenario");
    // False stands both for nothing new and for an edit that was refused, so the process id is
    // checked as well.
    EXPECT_FALSE(mac.mac.pollScenarioFile());
    EXPECT_NE(pidOf("com.a"), 0) << "a broken edit changes nothing";
}

// Icons are laid out from the right; one that would reach into the camera housing, or into the
// front application's menus (which go on right of the housing when they are too long for the
// left), is not drawn, not hit, cannot open its menu, and the status file says why.
TEST(virtual_mac, the_camera_housing_and_the_front_menus_leave_icons_off_screen)
{
    // The sixteen icons are 48 points wide and start at 1504, so icon n has its left edge at 1504
    // - 48 * (n + 1). That puts a12 at 880, clear of the housing's right edge at 851, and a13 at
    // 832, which reaches into it.
    auto scenario = scenarioWith({});
    scenario.displays[0].notch = 190;  // 661 to 851 of 1512
    for (int n = 0; n < 16; ++n)
        scenario.applications.push_back(
            application("a" + std::to_string(n), "com.a" + std::to_string(n), {statusItem("a" + std::to_string(n), std::nullopt, 48)}));
    // It has menus but no icon. Its width of 1000 does not matter until it becomes the front
    // application.
    auto editor = application("editor", "com.editor");
    editor.activationPolicy = ActivationPolicy::regular;
    editor.menuWidth = 1000;
    scenario.applications.push_back(editor);
    TestMac mac(scenario);

    // Asks the session again at each call, so the same lambda serves before and after the front
    // application changes. Icons that are drawn are left out of the map.
    const auto coveredBy = [&] {
        std::map<std::string, std::string> found;
        for (const auto& item : mac.session().menuBar())
            if (item.covered)
                found[item.appId] = item.coveredBy;
        return found;
    };
    // 13 fit right of the housing; the three newest do not.
    EXPECT_EQ(coveredBy(), (std::map<std::string, std::string>{{"a13", "housing"}, {"a14", "housing"}, {"a15", "housing"}}));
    const auto bar = mac.session().menuBar();
    // Covered icons stay in the menu bar list with their frame, so a13 can be found here although
    // it is not drawn.
    const auto a13 = std::find_if(bar.begin(), bar.end(), [](const auto& item) { return item.appId == "a13"; });
    EXPECT_DOUBLE_EQ(a13->frame.x, 1504 - 14 * 48) << "its frame is where it would stand";

    auto& ax = mac.mac.accessibility();
    // The point is 832 + 24 = 856, already right of the housing at 851. The hit still fails,
    // because an icon that is partly covered is left out as a whole.
    const auto hit = ax.copyElementAtPosition(ax.systemWideElement(), static_cast<float>(a13->frame.x + 24), 10);
    EXPECT_FALSE(hit.ok()) << "nothing is drawn in the housing";
    // The scan still finds the covered icon; drawing and hit testing leave it out, the
    // accessibility tree does not.
    const auto items = Scanner::scan(mac.services(), std::string("com.a13"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(ax.performAction(items[0]->element, "AXPress"), AXError::cannotComplete) << "no place to open a menu";

    // The editor's 1000 points of menus: 661 left of the housing, 339 more right of it.
    mac.session().setFrontApplication("editor");
    const auto behindMenus = coveredBy();
    // The menus end at 1190. Icon a6 starts at 1168 and is covered, a5 starts at 1216 and is not,
    // which leaves a6 to a15.
    EXPECT_EQ(behindMenus.size(), 10u);  // x < 851 + 339: the icons from the seventh on
    EXPECT_EQ(behindMenus.at("a6"), "menus");
    EXPECT_EQ(behindMenus.count("a5"), 0u);
    mac.session().setFrontApplication("");
    EXPECT_EQ(coveredBy().size(), 3u);

    mac.mac.writeStatus();
    const auto status = nlohmann::json::parse(testing::readFile(mac.mac.statusFile()));
    // The count guards the check inside the loop, which would pass unseen if no entry were off
    // screen.
    int offScreen = 0;
    for (const auto& entry : status["menuBar"])
        if (!entry["onScreen"].get<bool>()) {
            ++offScreen;
            EXPECT_EQ(entry["offScreenBecause"], "housing");
        }
    EXPECT_EQ(offScreen, 3);

    // The housing, the menus and the front application survive the scenario file.
    scenario.frontApplication = "editor";
    // A round trip through the text form; a field that the writer or the reader forgot would come
    // back with its default.
    const auto reread = virtualmac::readScenario(virtualmac::writeScenario(scenario));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->displays[0].notch, 190);
    EXPECT_EQ(reread->application("editor")->menuWidth, 1000);
    EXPECT_EQ(reread->frontApplication, "editor");
    // Wider than the display's 1512 points. The writer puts it out as it is and the reader refuses
    // it, naming the field in the error.
    scenario.displays[0].notch = 2000;
    std::string error;
    EXPECT_FALSE(virtualmac::readScenario(virtualmac::writeScenario(scenario), &error));
    EXPECT_NE(error.find("notch"), std::string::npos);
}

TEST(virtual_mac, pressing_an_item_opens_its_menu_and_picking_closes_it)
{
    TestMac mac(scenarioWith({application("a", "com.a", {statusItem("x", "A")})}));
    auto& ax = mac.mac.accessibility();
    const auto item = Scanner::scan(mac.services()).at(0);
    // The observer's callback appends the names here, so both the notifications and their order
    // can be compared.
    std::vector<std::string> heard;
    auto observer =
        ax.createObserver(*ax.pid(item->element), [&](const AccessibilityElement&, const std::string& name) { heard.push_back(name); });
    ASSERT_TRUE(observer);
    // The notifications are registered on the application's element, not on the item that is
    // pressed.
    const auto app = ax.applicationElement(*ax.pid(item->element));
    ASSERT_EQ(observer->addNotification(app, "AXMenuOpened"), AXError::success);
    ASSERT_EQ(observer->addNotification(app, "AXMenuClosed"), AXError::success);

    // The menu is the item's first child and is there before it has been opened, so one element
    // serves for the whole test.
    const auto menu = std::get<std::vector<AccessibilityElement>>(*ax.copyAttributeValue(item->element, "AXChildren").value).at(0);
    // Serves as the test for an open menu: no visible children while it is closed, both entries
    // while it is open.
    const auto visible = [&] {
        return std::get<std::vector<AccessibilityElement>>(*ax.copyAttributeValue(menu, "AXVisibleChildren").value).size();
    };
    EXPECT_EQ(visible(), 0u);
    EXPECT_EQ(ax.performAction(item->element, "AXPress"), AXError::success);
    EXPECT_EQ(visible(), 2u);
    const auto entries = std::get<std::vector<AccessibilityElement>>(*ax.copyAttributeValue(menu, "AXChildren").value);
    EXPECT_EQ(std::get<std::string>(*ax.copyAttributeValue(entries[1], "AXTitle").value), "退出");
    EXPECT_EQ(ax.performAction(entries[1], "AXPick"), AXError::success);
    EXPECT_EQ(visible(), 0u);
    // Lets the main queue run before the names are compared, so that a notification waiting there
    // is counted.
    mac.dispatch.runMain();
    EXPECT_EQ(heard, (std::vector<std::string>{"AXMenuOpened", "AXMenuClosed"}));
    const auto log = mac.session().eventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "menu entry chosen: a 退出"), log.end());
    // The item offers no such action, which is reported differently from a press that has no room
    // to open its menu.
    EXPECT_EQ(ax.performAction(item->element, "AXRaise"), AXError::actionUnsupported);
}

TEST(virtual_mac, wake_displays_and_synthetic_clicks)
{
    TestMac mac(scenarioWith({application("a", "com.a", {statusItem("x")})}));
    int wakes = 0;
    int displayChanges = 0;
    // The tokens are held in named variables so that both observations last until the end of the
    // test.
    const auto wakeToken = mac.mac.workspace().observeWake([&] { ++wakes; });
    const auto displayToken = mac.mac.displays().observeChanges([&] { ++displayChanges; });

    mac.session().sleep();
    mac.session().wake();
    mac.session().wake();  // already awake: nothing to report
    auto scenario = mac.session().scenario();
    // The second display starts at x = 1512, where the first one ends, so the two stand side by
    // side.
    scenario.displays.push_back(virtualmac::ScenarioDisplay{2, false, {1512, 0, 2560, 1440}, true, true});
    mac.session().applyScenario(scenario);
    // Both observers are called from this one run; the second wake adds nothing, so each counter
    // stands at 1.
    mac.dispatch.runMain();
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(displayChanges, 1);
    ASSERT_EQ(mac.mac.displays().onlineDisplays().size(), 2u);
    EXPECT_FALSE(mac.mac.displays().onlineDisplays()[1].builtIn);

    const auto item = Scanner::scan(mac.services()).at(0);
    // Two points in from the item's corner is inside its frame, so the click lands on the item and
    // opens its menu as a press would.
    EXPECT_TRUE(mac.mac.inputEvents().postLeftClick({item->frame.x + 2, item->frame.y + 2}));
    const auto log = mac.session().eventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "menu opened: a x"), log.end());
}

TEST(virtual_mac, bookmarks_resolve_and_go_stale_when_the_file_is_replaced)
{
    TestMac mac(scenarioWith({}));
    auto& bookmarks = mac.mac.bookmarks();
    const auto file = mac.session().controlCenterPreferenceFile();
    // Made while the original file is in place; the same data is resolved again after the
    // replacement.
    const auto data = bookmarks.create(file);
    ASSERT_TRUE(data);
    auto resolved = bookmarks.resolve(*data);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->url, file);
    EXPECT_FALSE(resolved->stale);

    const std::string bytes = testing::readFile(file);
    // The replacement has the same bytes and ends up under the same path, so what makes the
    // bookmark stale is that it is another file.
    testing::writeFile(file.string() + ".new", bytes);
    std::filesystem::rename(file.string() + ".new", file);
    resolved = bookmarks.resolve(*data);
    // Stale is not a failure: the bookmark still resolves, and the flag tells the caller that it
    // was made for an earlier file.
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(resolved->stale);

    // A single byte is not a bookmark and a missing file cannot get one; both come back as an
    // empty result.
    EXPECT_FALSE(bookmarks.resolve(BookmarkData{'x'}));
    EXPECT_FALSE(bookmarks.create(mac.home.path() / "missing"));
}

TEST(virtual_mac, default_scenario_files_are_written_and_read_back)
{
    testing::TemporaryFolder home;
    VirtualTimeDispatch dispatch;
    {
        // Built without a scenario over an empty home, which makes it write the default one
        // together with the application bundles.
        virtualmac::VirtualMac mac(home.path(), dispatch);
        EXPECT_TRUE(std::filesystem::exists(mac.scenarioFile()));
        EXPECT_TRUE(std::filesystem::exists(home.path() / "Applications" / "CloudDock.app" / "Contents" / "Info.plist"));
    }
    const auto reread = virtualmac::readScenario(testing::readFile(home.path() / "virtual-mac-scenario.json"));
    ASSERT_TRUE(reread);
    // Compared in written form, so each field the writer puts out takes part in the comparison.
    EXPECT_EQ(virtualmac::writeScenario(*reread), virtualmac::writeScenario(virtualmac::defaultScenario()));
}

// A session over a home that has the bundles already leaves their information files alone, and
// rewrites one only when the scenario describes its application differently.
TEST(virtual_mac, bundle_files_are_rewritten_only_when_they_change)
{
    testing::TemporaryFolder home;
    VirtualTimeDispatch dispatch;
    const auto info = [&](const char* bundle) { return home.path() / "Applications" / bundle / "Contents" / "Info.plist"; };
    {
        // This session exists only to create the bundle files; its end leaves them for the second
        // one.
        virtualmac::VirtualMac mac(home.path(), dispatch);
    }
    // Marked, so a rewrite shows whatever the clock's resolution.
    testing::writeFile(info("ClipNest.app"), testing::readFile(info("ClipNest.app")) + "<!-- kept -->");
    // Read back with the mark in place. The application's description has not changed, so the mark
    // is the sole reason for this file to differ.
    const std::string clipNest = testing::readFile(info("ClipNest.app"));
    const auto cloudDockTime = std::filesystem::last_write_time(info("CloudDock.app"));
    // Gives a needless rewrite a chance to show as a later modification time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        virtualmac::VirtualMac mac(home.path(), dispatch);
    }
    EXPECT_EQ(std::filesystem::last_write_time(info("CloudDock.app")), cloudDockTime) << "unchanged, not rewritten";
    EXPECT_NE(testing::readFile(info("ClipNest.app")), clipNest) << "a file that differs is written again";
    EXPECT_EQ(testing::readFile(info("ClipNest.app")).find("kept"), std::string::npos);
}

// Edits a person makes to the scenario file while the program runs: the virtual Mac keeps the
// last good scenario, says why in its status file, and writes nothing outside its home.
TEST(virtual_mac, bad_scenario_edits_are_refused_and_said_so)
{
    // Turns a change to the first application into an edit of the whole text. The ordered JSON
    // type keeps the keys in the order they had in the file.
    const auto withApp = [](std::function<void(nlohmann::ordered_json&)> change) {
        return [change](const std::string& text) {
            auto json = nlohmann::ordered_json::parse(text);
            change(json["applications"][0]);
            return json.dump();
        };
    };
    // The edit receives the text of the scenario file and returns what is saved in its place; said
    // is a fragment that the refusal must contain.
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> edit;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"an invalid UTF-8 byte", [](const std::string& text) { return text.substr(0, 40) + "\xff" + text.substr(40); }, "parse error"},
        {"a save cut off in the middle of a character",
         [](const std::string& text) {
             // These characters take three bytes each in UTF-8, so at + 1 keeps the first byte of
             // one and cuts off the rest.
             const auto at = text.find("番茄钟");
             return text.substr(0, at + 1);
         },
         "parse error"},
        {"wrong type", withApp([](auto& app) { app["running"] = "yes"; }), "type"},
        {"applications not a list", [](const std::string&) { return std::string(R"({"applications": 3})"); }, "must be a list"},
        {"a bundle path climbing out", withApp([](auto& app) { app["bundlePath"] = "../../escaped.app"; }), "bundlePath"},
        {"an absolute bundle path", withApp([](auto& app) { app["bundlePath"] = "/tmp/lilanbao-escaped.app"; }), "bundlePath"},
        {"an executable name with a slash", withApp([](auto& app) { app["executableName"] = "../../../x"; }), "executableName"},
        {"an absurd width", withApp([](auto& app) { app["items"][0]["width"] = 1e308; }), "width"},
        {"two applications with one id",
         [](const std::string& text) {
             // The copy is valid by itself, so it can only be refused by comparing applications
             // with one another.
             auto json = nlohmann::ordered_json::parse(text);
             json["applications"].push_back(json["applications"][0]);
             return json.dump();
         },
         "appears twice"},
    };
    for (const Case& c : cases) {
        testing::TemporaryFolder data;
        // The home lies one level below the temporary folder, so that anything written beside it
        // turns up in the directory listing at the end.
        const auto home = data.path() / "home";
        VirtualTimeDispatch dispatch;
        virtualmac::VirtualMac mac(home, dispatch);
        // From here on the edit is noticed by the watcher; nothing in this test polls the file.
        mac.startWatching();
        const auto before = mac.session().scenario();
        const std::string text = testing::readFile(mac.scenarioFile());
        testing::writeFile(mac.scenarioFile(), c.edit(text));
        // The file watcher reports on its own thread; virtual time runs what it queued.
        const auto lastEvent = [&] {
            // Parsing without exceptions gives a discarded value for text that is not JSON. That
            // counts as no event yet, so the loop below simply tries again.
            const auto status = nlohmann::json::parse(testing::readFile(mac.statusFile()), nullptr, false);
            return status.is_object() && !status["events"].empty() ? status["events"].back().get<std::string>() : std::string();
        };
        // At most 250 turns, which is 62.5 seconds of virtual time and at least 5 real ones. The
        // sleep gives the watcher's thread real time and the advance runs what it queued; neither
        // would do alone.
        for (int i = 0; i < 250 && !lastEvent().starts_with("scenario file not applied: "); ++i) {
            dispatch.advance(0.25);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(virtualmac::writeScenario(mac.session().scenario()), virtualmac::writeScenario(before)) << c.name;
        // Read again after the loop, which may have ended by running out of turns. The last event
        // is then something else, and the check below prints it.
        const auto status = nlohmann::json::parse(testing::readFile(mac.statusFile()), nullptr, false);
        ASSERT_FALSE(status.is_discarded()) << c.name << ": the status file is still valid JSON";
        const std::string last = status["events"].back().get<std::string>();
        EXPECT_TRUE(last.starts_with("scenario file not applied: ")) << c.name << ": " << last;
        EXPECT_NE(last.find(c.said), std::string::npos) << c.name << ": " << last;
        for (const auto& entry : std::filesystem::directory_iterator(data.path()))
            EXPECT_EQ(entry.path(), home) << c.name << ": nothing is written beside the home";
        EXPECT_FALSE(std::filesystem::exists("/tmp/lilanbao-escaped.app")) << c.name;
    }
}

TEST(virtual_mac, removing_several_applications_and_adding_thousands_at_once)
{
    testing::TemporaryFolder home;
    VirtualTimeDispatch dispatch;
    virtualmac::VirtualMac mac(home.path(), dispatch);
    auto scenario = mac.session().scenario();
    const std::size_t before = mac.session().menuBar().size();
    // Three neighbours go in one step, so the session has to remove several applications while
    // applying a single scenario.
    scenario.applications.erase(scenario.applications.begin(), scenario.applications.begin() + 3);
    mac.session().applyScenario(scenario);
    EXPECT_LT(mac.session().menuBar().size(), before);

    // Distinct ids and bundles, since an id that appears twice would make a scenario invalid.
    for (int i = 0; i < 2000; ++i) {
        auto app = application("bulk" + std::to_string(i), "com.bulk.app" + std::to_string(i), {statusItem("b")});
        scenario.applications.push_back(app);
    }
    mac.session().applyScenario(scenario);
    EXPECT_GT(mac.session().runningProcesses().size(), 2000u);
    // Read straight from the disk, so no access scope is needed, but both layers must be decoded
    // here: the file, then the list stored in it as data.
    const std::string list = testing::readFile(mac.session().controlCenterPreferenceFile());
    const auto decoded = decodePlist(std::vector<std::uint8_t>(list.begin(), list.end()));
    const auto* tracked = std::get<PlistValue>(decoded).asDictionary()->find("trackedApplications");
    const auto pairs = decodePlist(*tracked->asData());
    // An application takes two elements, its identity and its switch, so 2000 of them need at
    // least 4000.
    EXPECT_GE(std::get<PlistValue>(pairs).asArray()->size(), 2u * 2000) << "every new application registered";
}

TEST(virtual_mac, an_unreadable_tracked_list_is_kept_aside_at_start)
{
    testing::TemporaryFolder home;
    VirtualTimeDispatch dispatch;
    std::filesystem::path preferenceFile;
    {
        // Runs once to create the preference file and learn its path. The session ends before the
        // file is damaged, and the next one meets the damage at its start.
        virtualmac::VirtualMac mac(home.path(), dispatch);
        preferenceFile = mac.session().controlCenterPreferenceFile();
    }
    testing::writeFile(preferenceFile, "someone's damaged file");
    virtualmac::VirtualMac mac(home.path(), dispatch);
    auto aside = preferenceFile;
    // Appends to the file name itself; the /= operator would name a file inside it instead.
    aside += ".rejected";
    EXPECT_EQ(testing::readFile(aside), "someone's damaged file");
    const std::string fresh = testing::readFile(preferenceFile);
    const auto decoded = decodePlist(std::vector<std::uint8_t>(fresh.begin(), fresh.end()));
    ASSERT_TRUE(std::holds_alternative<PlistValue>(decoded));
    const PlistValue* tracked = std::get<PlistValue>(decoded).asDictionary()->find("trackedApplications");
    ASSERT_TRUE(tracked && tracked->asData()) << "a fresh list took its place, with the running applications";
}

// The login item record lives in the home: every port over it agrees and the status file shows
// it. A record that cannot be read (not JSON, wrong types, too large) is not taken as empty: the
// status says so, every change is refused and the file stays as it was. Fields and items this
// system does not know survive a rewrite.
TEST(virtual_mac, login_items_are_kept_in_the_home_and_shown_in_the_status_file)
{
    TestMac mac(scenarioWith({}));
    virtualmac::VirtualLoginItems& items = mac.mac.loginItems();
    EXPECT_EQ(items.status(), LoginItemStatus::notFound) << "no bundle reported yet";
    // registerProgram and unregisterProgram return an error text, or nothing on success. A value
    // here is therefore a failure, and the EXPECT_FALSE lines below expect success.
    EXPECT_TRUE(items.registerProgram().has_value());
    mac.mac.reportOwnBundle({"/Applications/理栏宝.app", "1.0", "1"});
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(items.registerProgram());
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);

    // A second object over the same home must see the registration, which it can only get from the
    // file.
    virtualmac::VirtualLoginItems other(mac.home.path(), mac.session());
    other.setOwnBundle("/Applications/理栏宝.app");
    EXPECT_EQ(other.status(), LoginItemStatus::enabled) << "the record is the file, not the object";
    const auto status = nlohmann::json::parse(mac.mac.statusJson());
    EXPECT_EQ(status["loginItems"], nlohmann::json::parse(R"([{"path": "/Applications/理栏宝.app", "state": "enabled"}])"));

    // The last text is valid JSON of the expected shape, with a path of 2 MiB, so its size is the
    // reason it is refused.
    for (const std::string& unreadable : {std::string("not json"), std::string(R"({"items": {"path": 3}})"), std::string("[1, 2]"),
                                          R"({"items": [{"path": ")" + std::string(2 * 1024 * 1024, 'x') + R"("}]})"}) {
        // Shortened so that a failure does not print the two megabytes.
        SCOPED_TRACE(unreadable.substr(0, 40));
        testing::writeFile(items.recordFile(), unreadable);
        EXPECT_EQ(items.status(), LoginItemStatus::unreadable);
        EXPECT_FALSE(items.entries());
        EXPECT_EQ(items.registerProgram(), "无法读取系统的登录项记录");
        EXPECT_EQ(items.unregisterProgram(), "无法读取系统的登录项记录");
        EXPECT_FALSE(items.approve("/Applications/理栏宝.app", true));
        EXPECT_EQ(testing::readFile(items.recordFile()), unreadable) << "nothing rewritten";
        EXPECT_EQ(nlohmann::json::parse(mac.mac.statusJson())["loginItems"], "unreadable");
    }

    // Someone else's items, with fields of their own and an entry of a shape unknown here.
    const auto foreign = nlohmann::json::parse(R"({"version": 3, "items": [
        {"path": "/Applications/Other.app", "approved": true, "kind": "agent"}, "a future entry",
        {"path": 7, "approved": "yes"}]})");
    testing::writeFile(items.recordFile(), foreign.dump());
    // The unknown entries do not make the record unreadable; it merely lacks this program.
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    ASSERT_TRUE(items.entries());
    // The entries without a text path are missing from the listing, yet the comparisons with the
    // file below show that they stay in it.
    EXPECT_EQ(*items.entries(), (std::vector<virtualmac::VirtualLoginItems::Entry>{{"/Applications/Other.app", true}}));
    EXPECT_FALSE(items.registerProgram());
    // The expected file is the foreign one with a single item appended, so a lost version, kind or
    // unknown entry would show as a difference.
    auto expected = foreign;
    expected["items"].push_back({{"path", "/Applications/理栏宝.app"}, {"approved", true}});
    EXPECT_EQ(nlohmann::json::parse(testing::readFile(items.recordFile())), expected);
    EXPECT_FALSE(items.unregisterProgram());
    EXPECT_EQ(nlohmann::json::parse(testing::readFile(items.recordFile())), foreign) << "only its own item went";

    auto scenario = mac.session().scenario();
    scenario.loginItemsRequireApproval = true;
    mac.session().applyScenario(scenario);
    // The item was already removed above, so this also shows that unregistering an absent item is
    // no error.
    EXPECT_FALSE(items.unregisterProgram());
    // Registering succeeds although approval is required; the item is recorded and waits, which
    // the status then tells.
    EXPECT_FALSE(items.registerProgram());
    EXPECT_EQ(items.status(), LoginItemStatus::requiresApproval);
    EXPECT_TRUE(items.approve("/Applications/理栏宝.app", true));
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    EXPECT_FALSE(items.approve("/Applications/Nowhere.app", true)) << "only registered bundles";
}

// Logging out asks the program to quit; a virtual Mac that ends meanwhile leaves the list of
// login items to open behind (only those allowed), and the next one over the home takes it as
// the log in. A program still running after the timeout has cancelled the log out.
TEST(virtual_mac, logging_out_leaves_what_to_open_at_the_next_log_in)
{
    testing::TemporaryFolder home;
    VirtualTimeDispatch dispatch;
    const auto marker = home.path() / "virtual-mac-logged-out";
    {
        virtualmac::VirtualMac mac(home.path(), scenarioWith({}), dispatch);
        mac.reportOwnBundle({"/Applications/理栏宝.app", "1.0", "1"});
        ASSERT_FALSE(mac.loginItems().registerProgram());
        int quitRequests = 0;
        // Only counts the request and does not quit, which is what lets the log out run into its
        // timeout.
        mac.logOutHandler = [&] { ++quitRequests; };
        mac.logOut();
        EXPECT_EQ(quitRequests, 1);
        EXPECT_TRUE(nlohmann::json::parse(mac.statusJson())["loggingOut"].get<bool>());
        // A tenth of a second past the timeout, so the cancellation is due and runs in virtual
        // time.
        dispatch.advance(virtualmac::VirtualMac::logOutTimeout + 0.1);
        EXPECT_FALSE(mac.loggingOut()) << "the program did not quit: the log out is cancelled";
        const auto events = mac.session().eventLog();
        EXPECT_EQ(events.back(), "log out cancelled: 理栏宝 did not quit");
    }
    // Checked after the session has ended: a cancelled log out must not leave the list behind at
    // that point either.
    EXPECT_FALSE(std::filesystem::exists(marker));
    {
        // The registration from the first block is still in the home, so the program is enabled
        // here without registering again.
        virtualmac::VirtualMac mac(home.path(), scenarioWith({}), dispatch);
        mac.reportOwnBundle({"/Applications/理栏宝.app", "1.0", "1"});
        virtualmac::VirtualLoginItems another(home.path(), mac.session());
        another.setOwnBundle("/Applications/Waiting.app");
        auto scenario = mac.session().scenario();
        // Switched on after the program was registered, so only the second bundle has to wait for
        // approval.
        scenario.loginItemsRequireApproval = true;
        mac.session().applyScenario(scenario);
        ASSERT_FALSE(another.registerProgram());
        // Time is not advanced after this, so the session ends with the log out still under way,
        // and that is what leaves the list.
        mac.logOut();
    }
    EXPECT_EQ(testing::readFile(marker), "/Applications/理栏宝.app\n") << "the one waiting for approval does not open";
    // Starting over the home uses the list up, so a later start would not be taken for a log in
    // again.
    virtualmac::VirtualMac next(home.path(), scenarioWith({}), dispatch);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(next.session().eventLog().back(), "logged in");
}

}  // namespace
}  // namespace lilanbao
