// Runs the built program on a temporary virtual Mac and watches it through the virtual Mac's
// files, as a person or a script would.
#include "platform/virtualmac/virtual_mac.h"
#include "platform/virtualtime/virtual_time_dispatch.h"
#include "plist/plist_codec.h"
#include "support/binary_plist_builder.h"
#include "support/child_process.h"
#include "support/temporary_folder.h"
#include "visibility/recovery_journal.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace lilanbao {
namespace {

using testing::ChildProcess;
using testing::waitFor;
using Bundles = std::set<std::string>;

// Compared with `==` against the switches and the journal, so an extra bundle fails a check just
// as a lacking one does. It matches the bundles given a section in the settings that `Machine`
// writes.
const Bundles managed = {"com.clouddock.mac", "com.clipnest.app", "io.tomatotimer.mac"};

// Holds one temporary data folder and reads back what the child process leaves in it. The queries
// read the disk again on each call, so two calls can see different moments of a running child.
// Tests declare it before the `ChildProcess`, so the child object is destroyed before the folder
// object.
struct Machine {
    // The `VirtualMac` built here lives only until the constructor returns. What the child finds
    // later is what was put on disk: the virtual Mac's own files, the saved grant and the
    // settings.
    Machine()
    {
        // Lay out the virtual Mac's files and grant access once, as a user would have.
        VirtualTimeDispatch dispatch;
        // `home()` depends on `data`, which is already constructed because members are initialized
        // before the constructor body runs.
        virtualmac::VirtualMac mac(home(), dispatch);
        const auto bookmark = mac.bookmarks().create(mac.session().controlCenterPreferenceFile());
        testing::writeFile(dataFolder() / "menu-bar-access.bookmark", std::string(bookmark->begin(), bookmark->end()));
        // Two bundles get the section 收纳 and one gets 隐藏. The tests expect both sections to end
        // with the switch off, so all three belong in `managed`.
        testing::writeFile(dataFolder() / "settings.json",
                           R"({"activeID":"P","profiles":[{"id":"P","name":"默认配置","sections":{)"
                           R"("com.clouddock.mac":"收纳","com.clipnest.app":"收纳","io.tomatotimer.mac":"隐藏"}}]})");
        // Kept as a copy because `mac` is gone once the constructor ends, while `switchedOff()`
        // needs the path throughout the test.
        preferenceFile = mac.session().controlCenterPreferenceFile();
    }

    std::filesystem::path home() const { return data.path() / "lilanbao" / "virtual-mac"; }
    std::filesystem::path dataFolder() const { return home() / "Library" / "Application Support" / "理栏宝"; }
    // `XDG_DATA_HOME` is the folder to which `home()` adds `lilanbao/virtual-mac`, so the child
    // and the test must agree on that suffix to look at the same files. The offscreen platform
    // lets Qt run without a display.
    std::vector<std::string> environment() const { return {"XDG_DATA_HOME=" + data.path().string(), "QT_QPA_PLATFORM=offscreen"}; }

    // Bundles whose switch is off in the Control Center preference file.
    Bundles switchedOff() const
    {
        const std::string bytes = testing::readFile(preferenceFile);
        // `decodePlist` returns a variant, and `get_if` gives null when it holds something other
        // than a value. A preference file that does not decode to a dictionary therefore yields
        // the empty set.
        auto root = decodePlist(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        const auto* dictionary = std::get_if<PlistValue>(&root);
        if (!dictionary || !dictionary->asDictionary())
            return {};
        // The value under this key is a data object that is itself an encoded property list, so it
        // takes a second decoding to reach the list of applications.
        auto list = decodePlist(*dictionary->asDictionary()->find("trackedApplications")->asData());
        Bundles off;
        const PlistArray& pairs = *std::get<PlistValue>(list).asArray();
        // The list is flat: an identity, then its switch, then the next identity. Three
        // applications make six elements, visited at i = 0, 2 and 4, and the bound `i + 1` keeps
        // the switch lookup inside the array.
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
            const PlistDictionary* identity = pairs[i].asDictionary();
            // An identity comes in two shapes, with `bundle` at the top or one level down under
            // `location`. Stepping into `location` first lets the code below treat both alike.
            if (const PlistValue* inner = identity->find("location"))
                identity = inner->asDictionary();
            // Entries without a `bundle` are passed over. For the others the identifier is the
            // string under `_0`, and the switch is off when `isAllowed` is false.
            const PlistValue* bundle = identity->find("bundle");
            if (bundle && !*pairs[i + 1].asDictionary()->find("isAllowed")->asBoolean())
                off.insert(*bundle->asDictionary()->find("_0")->asString());
        }
        return off;
    }

    // Absent both when there is no file and when the text does not decode. An absent journal does
    // not equal `Bundles{}`, so comparing with the empty set also demands that a readable journal
    // exists.
    std::optional<Bundles> journal() const
    {
        const auto path = dataFolder() / "visibility-recovery.json";
        if (!std::filesystem::exists(path))
            return std::nullopt;
        return recovery_journal::decode(testing::readFile(path));
    }

    // Bundles of the items the virtual Mac shows in its menu bar.
    Bundles inMenuBar() const
    {
        // With the last argument false, text that does not parse gives a discarded value instead
        // of an exception. A poll that meets incomplete text then reports nothing, and the next
        // poll can try again.
        const auto status = nlohmann::json::parse(testing::readFile(home() / "virtual-mac-status.json"), nullptr, false);
        Bundles bundles;
        if (status.is_discarded())
            return bundles;
        for (const auto& item : status["menuBar"])
            if (item["bundleIdentifier"].is_string())
                bundles.insert(item["bundleIdentifier"].get<std::string>());
        return bundles;
    }

    std::vector<std::string> events() const
    {
        const auto status = nlohmann::json::parse(testing::readFile(home() / "virtual-mac-status.json"), nullptr, false);
        return status.is_discarded() ? std::vector<std::string>{} : status["events"].get<std::vector<std::string>>();
    }

    // Titles of the program's windows on screen; sheets marked with a leading "sheet: ".
    std::vector<std::string> windows() const
    {
        const auto status = nlohmann::json::parse(testing::readFile(home() / "virtual-mac-status.json"), nullptr, false);
        std::vector<std::string> titles;
        // `status` is const, and indexing a const JSON object with a key it lacks is undefined, so
        // the presence of `windows` has to be checked first.
        if (status.is_discarded() || !status.contains("windows"))
            return titles;
        for (const auto& window : status["windows"])
            titles.push_back((window["sheet"].get<bool>() ? "sheet: " : "") + window["title"].get<std::string>());
        return titles;
    }

    // Requires three separate records to agree: the switches are off, the journal names exactly
    // those bundles, and none of them is in the menu bar. The journal part matters for the kill
    // test, since the next process learns from it what to restore.
    bool hidden() const
    {
        const Bundles shown = inMenuBar();
        return switchedOff() == managed && journal() == managed
            && std::none_of(managed.begin(), managed.end(), [&](const std::string& b) { return shown.contains(b); });
    }

    // Edits the virtual Mac's scenario file as a person would, then gives the virtual Mac time
    // to pick it up (it looks twice a second).
    void editScenario(const std::function<void(nlohmann::json&)>& change) const
    {
        const auto file = home() / "virtual-mac-scenario.json";
        // Unlike the status readers, this parse throws on invalid text, so a test cannot go on
        // with an edit that was never made.
        auto scenario = nlohmann::json::parse(testing::readFile(file));
        change(scenario);
        testing::writeFile(file, scenario.dump(2));
        // At two looks a second, 1500 ms spans about three of them, which leaves room for a late
        // one.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }

    testing::TemporaryFolder data;
    std::filesystem::path preferenceFile;
};

// Covers the normal life of the program: hide at start, then restore on SIGTERM before exiting
// with status 0.
TEST(end_to_end, hides_at_start_and_restores_every_switch_on_quit)
{
    Machine machine;
    ChildProcess child(LILANBAO_EXECUTABLE, {}, machine.environment());
    const auto took = waitFor([&] { return machine.hidden(); }, child);
    ASSERT_TRUE(took) << child.standardError();
    std::cout << "hidden " << *took << " s after start\n";

    child.signal(SIGTERM);
    EXPECT_EQ(child.wait(), 0) << child.standardError();
    EXPECT_EQ(machine.switchedOff(), Bundles{});
    EXPECT_EQ(machine.journal(), Bundles{});
    // Pins the exact bytes. The journal is a compact JSON array, so an empty one is two characters
    // with no trailing newline, and the file stays in place instead of being deleted.
    EXPECT_EQ(testing::readFile(machine.dataFolder() / "visibility-recovery.json"), "[]");
    const Bundles shown = machine.inMenuBar();
    for (const std::string& bundle : managed)
        EXPECT_TRUE(shown.contains(bundle)) << bundle << ": the status file shows the menu bar as the quit left it";
}

// The running program maps only the image readers it uses: Qt's own PNG reader, no plug-in.
TEST(end_to_end, the_program_maps_no_image_format_plugin)
{
    Machine machine;
    ChildProcess child(LILANBAO_EXECUTABLE, {}, machine.environment());
    // Waiting for the hidden state means the maps are read after startup work is done, not while
    // libraries are still being loaded.
    ASSERT_TRUE(waitFor([&] { return machine.hidden(); }, child)) << child.standardError();
    // The kernel lists the files mapped into a process here only while it lives, so this must come
    // before the SIGTERM.
    const std::string maps = testing::readFile("/proc/" + std::to_string(child.pid()) + "/maps");
    // Guards the next check, which an empty string would also pass.
    ASSERT_NE(maps.find("libQt6Gui"), std::string::npos) << "the maps were read";
    EXPECT_EQ(maps.find("/imageformats/"), std::string::npos) << maps;
    EXPECT_NE(maps.find("理栏宝.app/Contents/PlugIns/platforms/"), std::string::npos)
        << "the window system's plug-in comes from the bundle";
    child.signal(SIGTERM);
    EXPECT_EQ(child.wait(), 0) << child.standardError();
}

TEST(end_to_end, after_a_kill_the_next_start_restores_before_hiding_again)
{
    Machine machine;
    {
        ChildProcess child(LILANBAO_EXECUTABLE, {}, machine.environment());
        ASSERT_TRUE(waitFor([&] { return machine.hidden(); }, child)) << child.standardError();
        // SIGKILL cannot be caught, so no restoring code runs and the switches and journal stay as
        // they were. Waiting afterwards makes sure the first process has ended before the second
        // starts on the same files.
        child.signal(SIGKILL);
        child.wait();
    }
    EXPECT_EQ(machine.switchedOff(), managed) << "a killed program cannot restore anything";
    EXPECT_EQ(machine.journal(), managed);

    ChildProcess second(LILANBAO_EXECUTABLE, {}, machine.environment());
    // The restored state is awaited before the hidden one, because the files already look hidden
    // from the killed process and `hidden()` alone could hold before the second process did
    // anything.
    ASSERT_TRUE(waitFor([&] { return machine.switchedOff().empty(); }, second)) << second.standardError();
    ASSERT_TRUE(waitFor([&] { return machine.hidden(); }, second)) << second.standardError();
    // The virtual Mac logs every switch write with what is off afterwards: the first write of the
    // new process switched everything back on.
    std::vector<std::string> writes;
    for (const std::string& event : machine.events())
        if (event.starts_with("menu bar switches written"))
            writes.push_back(event);
    // One write to restore and one to hide are the least that can have happened. The assertion
    // also stops the test before `front()` and `back()` are called on an empty vector.
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes.front(), "menu bar switches written; off: none");
    // The names come in alphabetical order, so `com.clipnest.app` precedes `com.clouddock.mac`.
    EXPECT_EQ(writes.back(), "menu bar switches written; off: com.clipnest.app, com.clouddock.mac, io.tomatotimer.mac");

    second.signal(SIGTERM);
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(machine.switchedOff(), Bundles{});
    EXPECT_EQ(machine.journal(), Bundles{});
}

TEST(end_to_end, quit_is_refused_while_the_system_ignores_the_restore_and_succeeds_once_it_takes)
{
    Machine machine;
    ChildProcess child(LILANBAO_EXECUTABLE, {}, machine.environment());
    ASSERT_TRUE(waitFor([&] { return machine.hidden(); }, child)) << child.standardError();

    // From here the virtual system drops switch writes. The restore on quit then cannot take
    // effect, and the program must stay alive, still owning the switches.
    machine.editScenario([](nlohmann::json& scenario) { scenario["preferenceWritesIgnored"] = true; });
    child.signal(SIGTERM);
    // The child needs time to handle the signal and refuse; checked at once, a child about to exit
    // would still count as running.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(child.running()) << "quit refused: the switches are still off";
    EXPECT_EQ(machine.switchedOff(), managed);
    EXPECT_EQ(machine.journal(), managed) << "the journal still names every switch that is off";

    machine.editScenario([](nlohmann::json& scenario) { scenario["preferenceWritesIgnored"] = false; });
    // The refused quit is asked for again with a new signal, now that writes are kept.
    child.signal(SIGTERM);
    EXPECT_EQ(child.wait(), 0) << child.standardError();
    EXPECT_EQ(machine.switchedOff(), Bundles{});
    EXPECT_EQ(machine.journal(), Bundles{});
}

TEST(end_to_end, a_signal_while_the_first_run_sheet_is_open_cancels_it_and_quits)
{
    Machine machine;
    // A fresh installation with the grant: the first-run sheet opens after the first scan.
    std::filesystem::remove(machine.dataFolder() / "settings.json");
    ChildProcess child(LILANBAO_EXECUTABLE, {}, machine.environment());
    // `windows()` adds the "sheet: " prefix, so an ordinary window with the same title does not
    // match.
    const auto sheetOpen = [&] {
        const auto windows = machine.windows();
        return std::find(windows.begin(), windows.end(), "sheet: 首次整理菜单栏") != windows.end();
    };
    ASSERT_TRUE(waitFor(sheetOpen, child)) << child.standardError();

    child.signal(SIGTERM);
    // The short limit is part of the test: an open sheet must not hold up the quit.
    EXPECT_EQ(child.wait(std::chrono::seconds(5)), 0) << child.standardError();
    EXPECT_EQ(machine.switchedOff(), Bundles{});
    // Nothing was hidden in this run, so a journal may never have been written. Either no journal
    // or an empty one is right here, unlike in the tests that hide icons first.
    EXPECT_TRUE(!machine.journal() || machine.journal()->empty());
}

// Peak resident memory of a running child, in bytes, from /proc.
std::size_t peakResident(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // A line such as `VmHWM:    1234 kB` loses its six-character label; `stoull` skips the blanks
    // and stops at the unit, and 1234 * 1024 gives 1263616 bytes. The figure is a high-water mark,
    // so memory taken briefly and freed still shows.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stoull(line.substr(6)) * 1024;
    // Reached when the line is not there, for example because the process has gone.
    return 0;
}

// A million references to 4096 bytes come to about 4.1 GB if each is copied out, from a file of
// about 1 MB. The test compares peak memory before and after the running program meets such a
// value.
TEST(end_to_end, a_switch_value_built_to_unfold_into_gigabytes_costs_nothing_and_the_program_still_quits)
{
    // A tracked-application list of 1 MB naming one 4 KiB data object a million times.
    const auto bomb = testing::sharedDataBomb();
    PlistDictionary root;
    root.set("trackedApplications", PlistValue::data(bomb));
    // `std::get` throws if the encoder returned anything but bytes, so the test cannot go on with
    // an unwritten value.
    const auto encoded = std::get<std::vector<std::uint8_t>>(encodeBinaryPlist(PlistValue::dictionary(root)));
    const std::string hostile(encoded.begin(), encoded.end());

    // Written while the program runs (at start the system itself sets an unreadable list aside).
    // With nothing collected there is nothing to restore: the quit goes through at once. With
    // icons collected the quit waits until the switches can be read again, then restores them.
    for (const bool collected : {false, true}) {
        SCOPED_TRACE(collected ? "icons collected" : "nothing collected");
        Machine machine;
        if (!collected)
            testing::writeFile(machine.dataFolder() / "settings.json", R"({"activeID":"P","profiles":[{"id":"P","name":"默认配置"}]})");
        ChildProcess child(LILANBAO_EXECUTABLE, {}, machine.environment());
        // With nothing collected `hidden()` can never hold, as no switch goes off, so more than
        // three icons in the menu bar serve as the sign that the program's world is up.
        ASSERT_TRUE(waitFor([&] { return collected ? machine.hidden() : machine.inMenuBar().size() > 3; }, child)) << child.standardError();
        // Lets memory use from startup reach its peak first, so that it counts in `before` and not
        // as growth caused by the value.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const std::size_t before = peakResident(child.pid());
        // With icons collected, this copy is taken while the switches are off. Putting it back
        // later gives the program a readable value that still needs restoring.
        const std::string original = testing::readFile(machine.preferenceFile);

        testing::writeFile(machine.preferenceFile, hostile);
        // The value is read at the next refresh, which an edit of the scenario brings at once.
        machine.editScenario([](nlohmann::json& scenario) { scenario["applications"][3]["relaunchCount"] = 1; });
        std::this_thread::sleep_for(std::chrono::seconds(3));
        ASSERT_TRUE(child.running()) << child.standardError();
        const std::size_t after = peakResident(child.pid());
        std::cout << "peak resident: " << before / (1 << 20) << " MiB before the value, " << after / (1 << 20) << " MiB after\n";
        // The allowance is 100 MiB, 104857600 bytes: wide enough for ordinary work, far below the
        // gigabytes of a full unfolding.
        EXPECT_LT(after, before + (std::size_t{100} << 20));

        if (collected) {
            child.signal(SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            ASSERT_TRUE(child.running()) << "the journal's switches cannot be restored through an unreadable value";
            testing::writeFile(machine.preferenceFile, original);
        }
        // The first signal when nothing was collected, the second after a refused quit when icons
        // were. In the second case the readable value is already back, so the restore can succeed.
        child.signal(SIGTERM);
        EXPECT_EQ(child.wait(), 0) << child.standardError();
        if (collected) {
            EXPECT_EQ(machine.switchedOff(), Bundles{});
            EXPECT_EQ(machine.journal(), Bundles{});
        }
    }
}

// What a person may do to the scenario file while the program runs: it keeps running, and the
// virtual Mac says what it refused.
TEST(end_to_end, the_program_survives_every_edit_of_the_scenario_file)
{
    Machine machine;
    ChildProcess child(LILANBAO_EXECUTABLE, {}, machine.environment());
    ASSERT_TRUE(waitFor([&] { return machine.hidden(); }, child)) << child.standardError();
    const auto file = machine.home() / "virtual-mac-scenario.json";
    const std::string original = testing::readFile(file);
    // Gives an empty string when there are no events or the status does not parse, so the
    // conditions below simply stay false and are polled again.
    const auto lastEvent = [&] {
        const auto events = machine.events();
        return events.empty() ? std::string() : events.back();
    };

    // The byte 0xFE never occurs in UTF-8. In the cut-off save, each character of the name takes
    // three bytes, so adding 2 ends the text inside the first character, breaking both the
    // encoding and the JSON. The third text is valid JSON with a path that leaves the home.
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"an invalid byte", original.substr(0, 30) + "\xfe" + original.substr(30)},
        {"a save cut off inside 番茄钟", original.substr(0, original.find("番茄钟") + 2)},
        {"a bundle path out of the home",
         [&] {
             auto json = nlohmann::ordered_json::parse(original);
             json["applications"][0]["bundlePath"] = "../../outside.app";
             return json.dump();
         }()},
    };
    for (const auto& [name, text] : refused) {
        testing::writeFile(file, text);
        ASSERT_TRUE(waitFor([&] { return lastEvent().starts_with("scenario file not applied"); }, child, 5)) << name;
        EXPECT_TRUE(child.running()) << name;
    }
    // From `home()`, `../../` climbs over `virtual-mac` and `lilanbao` to the data folder, which
    // is where the refused path would have landed.
    EXPECT_FALSE(std::filesystem::exists(machine.data.path() / "outside.app"));
    EXPECT_FALSE(std::filesystem::exists(machine.home().parent_path().parent_path() / "outside.app"));

    // Two applications gone at once, then two thousand new ones.
    auto json = nlohmann::ordered_json::parse(original);
    // A reference into `json`, so the erasing and adding below change the document that is written
    // out.
    auto& applications = json["applications"];
    nlohmann::ordered_json first;
    // The loop does not stop at a match, so `first` ends as a copy of the last application that
    // has items. Being a copy, it outlasts the erase that follows.
    for (const auto& application : applications)
        if (!application["items"].empty())
            first = application;
    applications.erase(applications.begin(), applications.begin() + 2);
    testing::writeFile(file, json.dump());
    // Waiting here makes the removal a change of its own; otherwise the larger edit could
    // overwrite the file before it was picked up.
    ASSERT_TRUE(waitFor([&] { return lastEvent() == "scenario file applied"; }, child, 5));
    for (int i = 0; i < 2000; ++i) {
        // The copies need their own id, bundle identifier and path to count as separate
        // applications. They are set running because the copied one may not be.
        auto bulk = first;
        bulk["id"] = "bulk" + std::to_string(i);
        bulk["bundleIdentifier"] = "com.bulk.app" + std::to_string(i);
        bulk["bundlePath"] = "Applications/Bulk" + std::to_string(i) + ".app";
        bulk["running"] = true;
        applications.push_back(bulk);
    }
    testing::writeFile(file, json.dump());
    // More than 100 icons show that the large edit took effect, without waiting for all two
    // thousand.
    ASSERT_TRUE(waitFor([&] { return machine.inMenuBar().size() > 100; }, child, 60)) << child.standardError();

    child.signal(SIGTERM);
    // The quit gets a full minute, since the program now has some two thousand more applications
    // to deal with.
    EXPECT_EQ(child.wait(std::chrono::seconds(60)), 0) << child.standardError();
    EXPECT_EQ(machine.switchedOff(), Bundles{});
}

}  // namespace
}  // namespace lilanbao
