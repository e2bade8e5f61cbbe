/*
 * Runs NativeVisibility on a virtual Mac in virtual time and checks what it leaves in the menu bar
 * preference file, in its recovery journal and in its reported problem. A request first journals
 * the bundles it will switch off, then writes the preference value, reads it back, trims the
 * journal, and after a delay checks the screen before completing. Tests look in between through
 * the step hook, injected file faults or a system that ignores writes. Replacing the visibility
 * object on the same files plays a new process, so only the files and the system's own state carry
 * over.
 */
#include "visibility/native_visibility.h"

#include "platform/posix/posix_file_system.h"
#include "plist/plist_codec.h"
#include "support/binary_plist_builder.h"
#include "support/fault_injecting_file_system.h"
#include "support/scripted_dialogs.h"
#include "support/test_mac.h"
#include "visibility/recovery_journal.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;
using Bundles = std::set<std::string>;
using Step = NativeVisibility::Step;

// Requests take bundle names such as com.a, while Bed::off takes the short application ids such as
// a. com.user serves the crash test as the switch turned off by hand; com.apple.thing, whose id is
// sys, is one the class must leave alone.
virtualmac::Scenario threeApplications()
{
    auto user = application("u", "com.user", {statusItem("u")});
    auto system = application("sys", "com.apple.thing", {statusItem("s")});
    return scenarioWith({application("a", "com.a", {statusItem("a")}), application("b", "com.b", {statusItem("b")}),
                         application("c", "com.c", {statusItem("c")}), user, system});
}

// A virtual Mac with the program's data folder on a fault-injecting file system.
struct Bed {
    // Members are built in declaration order, and make() uses mac, faulty and dialogs. visibility
    // must therefore stay declared after all three, which also means it is destroyed before them.
    explicit Bed(virtualmac::Scenario scenario = threeApplications())
        : mac(std::move(scenario))
        , files(mac.home.path())
        , faulty(files)
        , visibility(make())
    {
    }

    std::unique_ptr<NativeVisibility> make()
    {
        // The object gets faulty rather than files, so injected faults strike its own file access
        // and not that of the helpers below. A second call gives an instance that remembers
        // nothing of the first, which is how the tests start a new process.
        return std::make_unique<NativeVisibility>(NativeVisibility::Services{faulty, mac.mac.preferences(), mac.mac.bookmarks(), dialogs,
                                                                             mac.mac.workspace(), mac.mac.systemInfo(),
                                                                             mac.mac.accessibility(), mac.dispatch});
    }

    // Gives access without the open panel by storing the bookmark where the class looks for it. It
    // writes through files, so neither an injected fault nor faulty.writeAttempts() notices.
    void grant()
    {
        const auto bookmark = mac.mac.bookmarks().create(mac.session().controlCenterPreferenceFile());
        EXPECT_TRUE(files.createFolders(visibility->folder()));
        EXPECT_TRUE(files.writeAtomically(visibility->bookmarkFile(), std::string(bookmark->begin(), bookmark->end())));
    }

    // Reads the journal as it stands on disk, past any injected fault. An absent file and text the
    // codec rejects both give nullopt, while a journal of [] gives an empty set; the tests tell
    // these apart.
    std::optional<Bundles> journal() const
    {
        const auto text = files.read(visibility->journalFile());
        return text ? recovery_journal::decode(*text) : std::nullopt;
    }
    void writeJournal(const Bundles& bundles)
    {
        // The folder may not exist yet, since a test can plant a journal before the class has
        // written anything.
        EXPECT_TRUE(files.createFolders(visibility->folder()));
        EXPECT_TRUE(files.writeAtomically(visibility->journalFile(), recovery_journal::encode(bundles)));
    }

    bool off(const std::string& appId) { return mac.session().switchedOff(appId); }

    // Switches an application off by hand, as the user does in System Settings.
    void switchOffByHand(const std::string& bundle) { switchByHand(bundle, false); }
    void switchByHand(const std::string& bundle, bool allowed)
    {
        const auto file = mac.session().controlCenterPreferenceFile();
        const std::string bytes = testing::readFile(file);
        // The preference file is a property list with another inside it: trackedApplications is a
        // data value whose bytes decode to the list. std::get throws if either decode failed, so a
        // malformed file ends the test instead of being edited.
        auto root = std::get<PlistValue>(decodePlist(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
        auto list = std::get<PlistValue>(decodePlist(*root.asDictionary()->find("trackedApplications")->asData()));
        PlistArray& pairs = *list.asArray();
        // The list is flat and alternates a key dictionary with its state. With two applications,
        // indices 0 and 2 hold bundle._0 and indices 1 and 3 hold isAllowed, hence the step of two
        // and the write to i + 1. A bundle that is not listed changes nothing.
        for (std::size_t i = 0; i < pairs.size(); i += 2)
            if (*pairs[i].asDictionary()->find("bundle")->asDictionary()->find("_0")->asString() == bundle)
                pairs[i + 1].asDictionary()->set("isAllowed", PlistValue::boolean(allowed));
        // list is a decoded copy, so an edit reaches the file only by encoding the list back into
        // root and then encoding root.
        root.asDictionary()->set("trackedApplications", PlistValue::data(std::get<std::vector<std::uint8_t>>(encodeBinaryPlist(list))));
        const auto encoded = std::get<std::vector<std::uint8_t>>(encodeBinaryPlist(root));
        EXPECT_TRUE(files.writeAtomically(file, std::string(encoded.begin(), encoded.end())));
        // The file was replaced behind the virtual session's back; without a reload, off() could
        // go on answering from the earlier switches.
        mac.session().reloadSwitches();
    }

    // Runs a request to its completion on virtual time; returns what the completion received.
    // The problem the apply left, before the on-screen check may replace it, is kept.
    std::optional<bool> hide(const Bundles& bundles)
    {
        std::optional<bool> result;
        visibility->setHiddenBundles(bundles, [&](bool ok) { result = ok; });
        appliedProblem = visibility->problem();
        // Moves the clock past the delay so that the scheduled on-screen check runs. A request
        // answered at once has set result already, and a completion that never ran leaves nullopt,
        // which matches neither true nor false in a test.
        mac.dispatch.advance(NativeVisibility::verificationDelay + 0.1);
        return result;
    }

    testing::TestMac mac;
    PosixFileSystem files;
    testing::FaultInjectingFileSystem faulty;
    testing::ScriptedDialogs dialogs;
    std::unique_ptr<NativeVisibility> visibility;
    std::optional<std::string> appliedProblem;
};

// Each failing case breaks one condition of a scenario that otherwise passes, as the unchanged
// first case shows, so a wrong answer points to that condition. The second part gives canManage()
// names it must refuse: an Apple bundle, the program's own, a pid: name and one containing a bar
// character.
TEST(native_visibility, availability_needs_version_27_and_both_private_entry_points)
{
    struct Case {
        const char* name;
        std::function<void(virtualmac::Scenario&)> change;
        bool available;
    };
    const std::vector<Case> cases = {
        {"version 27", [](virtualmac::Scenario&) {}, true},
        {"version 26", [](virtualmac::Scenario& s) { s.operatingSystemMajorVersion = 26; }, false},
        {"functions missing", [](virtualmac::Scenario& s) { s.containerFunctionsFound = false; }, false},
        {"no container selector", [](virtualmac::Scenario& s) { s.suiteAnswersSetContainer = false; }, false},
    };
    for (const Case& c : cases) {
        auto scenario = threeApplications();
        c.change(scenario);
        Bed bed(scenario);
        EXPECT_EQ(bed.visibility->isAvailable(), c.available) << c.name;
    }
    Bed bed;
    for (const auto& [bundle, manageable] : std::vector<std::pair<std::string, bool>>{
             {"com.a", true}, {"com.apple.thing", false}, {"com.lilanbao.app", false}, {"pid:9", false}, {"a|b", false}})
        EXPECT_EQ(bed.visibility->canManage(bundle), manageable) << bundle;
}

TEST(native_visibility, access_is_granted_once_through_the_open_panel)
{
    Bed bed;
    EXPECT_FALSE(bed.visibility->hasAccess());

    // Another file, or a cancelled panel, grants nothing and leaves the problem as it was.
    bed.dialogs.openPanelAnswers = {bed.mac.home.path() / "other.plist", std::nullopt};
    EXPECT_FALSE(bed.visibility->requestAccess());
    EXPECT_FALSE(bed.visibility->requestAccess());
    EXPECT_FALSE(bed.visibility->problem());
    ASSERT_EQ(bed.dialogs.openPanelsShown.size(), 2u);
    const OpenPanelRequest& panel = bed.dialogs.openPanelsShown[0];
    EXPECT_EQ(panel.title, "启用收纳并保留系统图标");
    EXPECT_EQ(panel.message,
              "请选择已定位的菜单栏配置文件。理栏宝只调整第三方应用的显示开关；专注模式等系统图标保持正常。退出时恢复原来的开关。");
    EXPECT_EQ(panel.prompt, "允许并启用");
    EXPECT_EQ(panel.nameFieldValue, "group.com.apple.controlcenter.plist");
    EXPECT_EQ(panel.directory, bed.mac.session().controlCenterPreferenceFile().parent_path());
    EXPECT_FALSE(panel.allowsMultipleSelection);

    // Saving the grant can fail.
    bed.dialogs.openPanelAnswers = {bed.mac.session().controlCenterPreferenceFile()};
    bed.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
    EXPECT_FALSE(bed.visibility->requestAccess());
    EXPECT_EQ(bed.visibility->problem(), "未能保存收纳授权，请重试");
    // The scope on the chosen file must be given up when the bookmark cannot be stored. Otherwise
    // access would work for this run although requestAccess() reported failure.
    EXPECT_FALSE(bed.mac.session().hasScope(bed.mac.session().controlCenterPreferenceFile()));
    bed.faulty.heal();

    bed.dialogs.openPanelAnswers = {bed.mac.session().controlCenterPreferenceFile()};
    EXPECT_TRUE(bed.visibility->requestAccess());
    EXPECT_FALSE(bed.visibility->problem());
    EXPECT_TRUE(std::filesystem::exists(bed.visibility->bookmarkFile()));

    // A later run opens access from the bookmark without asking.
    auto later = bed.make();
    EXPECT_TRUE(later->hasAccess());
    // The four panels are the wrong file, the cancelled one, the one whose grant could not be
    // saved and the one that succeeded. hasAccess() on the later instance added none.
    EXPECT_EQ(bed.dialogs.openPanelsShown.size(), 4u);
}

// A bookmark that resolves is not enough; it has to lead to the Control Center preference file.
// This one leads to other.plist, so the class behaves as if access had never been given. The
// problem is set by the time setHiddenBundles() returns, but the completion may come later, so the
// clock is moved before the result is checked.
TEST(native_visibility, a_bookmark_of_another_file_opens_no_access)
{
    Bed bed;
    const auto other = bed.mac.home.path() / "other.plist";
    testing::writeFile(other, "x");
    const auto bookmark = bed.mac.mac.bookmarks().create(other);
    EXPECT_TRUE(bed.files.createFolders(bed.visibility->folder()));
    EXPECT_TRUE(bed.files.writeAtomically(bed.visibility->bookmarkFile(), std::string(bookmark->begin(), bookmark->end())));
    EXPECT_FALSE(bed.visibility->hasAccess());
    std::optional<bool> result;
    bed.visibility->setHiddenBundles({"com.a"}, [&](bool ok) { result = ok; });
    EXPECT_EQ(bed.visibility->problem(), "点击“启用收纳…”完成一次授权，保留专注模式等系统图标");
    bed.mac.dispatch.advance(1);
    EXPECT_EQ(result, false);
}

// Nothing owned and nothing to change: nothing is written, so a full or read-only data folder
// cannot refuse a quit that has nothing to restore.
TEST(native_visibility, a_restore_with_nothing_owned_writes_nothing)
{
    // Runs once without a journal and once with []. Both must stay as they are: a restore may
    // neither create a journal nor rewrite an empty one.
    for (const bool journalFile : {false, true}) {
        Bed bed;
        bed.grant();
        if (journalFile)
            bed.writeJournal({});
        const std::string valueBefore = testing::readFile(bed.mac.session().controlCenterPreferenceFile());
        // Attempts are counted as well as outcomes, because a write that was tried and failed
        // would leave the files just as unchanged.
        const int writesBefore = bed.faulty.writeAttempts();
        bed.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
        bed.faulty.fail(testing::FaultInjectingFileSystem::Fault::createFolders);
        EXPECT_TRUE(bed.visibility->restoreAtLaunch()) << journalFile;
        EXPECT_TRUE(bed.visibility->release()) << journalFile;
        EXPECT_EQ(bed.faulty.writeAttempts(), writesBefore);
        EXPECT_EQ(testing::readFile(bed.mac.session().controlCenterPreferenceFile()), valueBefore);
        EXPECT_FALSE(bed.visibility->problem());
        EXPECT_EQ(bed.journal(), journalFile ? std::optional<Bundles>(Bundles{}) : std::nullopt);
    }
}

// Takes both directions with a failing disk. Hiding com.b needs {com.a, com.b} journalled first,
// so it is refused and b stays on. Releasing com.a needs only the preference write, so it succeeds
// and leaves the journal at {com.a}. Restoring a switch that is already on changes nothing, and
// the next start empties the journal.
TEST(native_visibility, a_full_data_folder_refuses_only_what_needs_the_journal)
{
    Bed bed;
    bed.grant();
    ASSERT_EQ(bed.hide({"com.a"}), true);
    bed.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
    EXPECT_EQ(bed.hide({"com.a", "com.b"}), false) << "switching off needs the journal first";
    EXPECT_TRUE(bed.visibility->dataFolderFailed());
    EXPECT_FALSE(bed.off("b"));
    EXPECT_TRUE(bed.visibility->release()) << "switching back on does not need the disk";
    EXPECT_FALSE(bed.off("a"));
    EXPECT_EQ(bed.journal(), Bundles{"com.a"}) << "left behind, naming only a switch that is on";
    bed.faulty.heal();
    bed.visibility = bed.make();
    EXPECT_TRUE(bed.visibility->restoreAtLaunch());
    EXPECT_EQ(bed.journal(), Bundles{});
    EXPECT_FALSE(bed.off("a"));

    // An unreadable journal that cannot even be moved aside: the disk is the cause.
    Bed stuck;
    stuck.grant();
    // A folder at the journal's path makes the journal unreadable without a read fault.
    std::filesystem::create_directories(stuck.visibility->journalFile());
    stuck.faulty.fail(testing::FaultInjectingFileSystem::Fault::rename);
    EXPECT_FALSE(stuck.visibility->release());
    EXPECT_TRUE(stuck.visibility->dataFolderFailed());

    Bed noAccess;
    noAccess.grant();
    ASSERT_EQ(noAccess.hide({"com.a"}), true);
    // com.a is still off and journalled, but the new instance finds no bookmark and cannot switch
    // it back on. release() fails just as it does with a stuck journal, so dataFolderFailed() is
    // what separates the two causes.
    std::filesystem::remove(noAccess.visibility->bookmarkFile());
    noAccess.visibility = noAccess.make();
    EXPECT_FALSE(noAccess.visibility->release());
    EXPECT_FALSE(noAccess.visibility->dataFolderFailed()) << "the cause is the missing grant, not the disk";
}

TEST(native_visibility, hiding_journals_before_writing_and_releasing_restores)
{
    Bed bed;
    bed.grant();
    std::vector<std::pair<Step, std::optional<Bundles>>> seen;
    // The hook reads the file at each step, so the first entry proves that com.a was on disk
    // before the preference value was written. In the opposite order, a crash between the two
    // would leave a switched off with no record of it.
    bed.visibility->setStepHook([&](Step step) { seen.emplace_back(step, bed.journal()); });

    // Only com.a is acted on. The Apple bundle, the program's own and the one that is not running
    // are dropped, and dropping them does not make the result false.
    EXPECT_EQ(bed.hide({"com.a", "com.apple.thing", "com.lilanbao.app", "com.notrunning"}), true);
    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::pair<Step, std::optional<Bundles>>{Step::journalBeforeWritten, Bundles{"com.a"}}));
    EXPECT_TRUE(bed.off("a"));
    EXPECT_FALSE(bed.off("sys"));
    EXPECT_EQ(bed.journal(), Bundles{"com.a"});
    EXPECT_EQ(bed.visibility->publishedTargets(), Bundles{"com.a"});
    EXPECT_EQ(bed.visibility->hiddenBundles(), Bundles{"com.a"});
    EXPECT_EQ(bed.visibility->confirmedTargets(), Bundles{"com.a"});
    EXPECT_TRUE(bed.visibility->unconcealedBundles().empty());

    EXPECT_TRUE(bed.visibility->release());
    EXPECT_FALSE(bed.off("a"));
    EXPECT_EQ(bed.journal(), Bundles{});
    // An emptied journal stays as a file holding [] and is not deleted.
    EXPECT_EQ(testing::readFile(bed.visibility->journalFile()), "[]");
}

TEST(native_visibility, nothing_is_lost_across_a_crash_at_any_step)
{
    // A type of its own, so EXPECT_THROW accepts the hook's exception and no other. The
    // expectation also fails if a step is never reached, which proves that each step in the loop
    // really happens.
    struct Crash {};
    for (const Step crashAt : {Step::journalBeforeWritten, Step::published, Step::confirmed, Step::journalAfterWritten}) {
        Bed bed;
        bed.grant();
        bed.switchOffByHand("com.user");
        // com.c was switched off by an earlier run and is released now, so the journal after the
        // write differs from the one before it.
        bed.switchOffByHand("com.c");
        bed.writeJournal({"com.c"});
        bed.visibility->setStepHook([crashAt](Step step) {
            if (step == crashAt)
                throw Crash{};
        });
        // The journal before the write must cover a, b and c, but not com.user: that switch was
        // off already, so restoring it would undo the user's choice. After a crash at
        // journalBeforeWritten, a and b are still on and restoring them changes nothing; after one
        // at published they are off, and the journal brings them back.
        EXPECT_THROW(bed.visibility->setHiddenBundles({"com.a", "com.b", "com.user"}, nullptr), Crash);
        // The process is gone; a new one starts on the same files.
        bed.visibility = bed.make();
        EXPECT_TRUE(bed.visibility->restoreAtLaunch()) << static_cast<int>(crashAt);
        for (const char* app : {"a", "b", "c"})
            EXPECT_FALSE(bed.off(app)) << app << " after a crash at step " << static_cast<int>(crashAt);
        EXPECT_TRUE(bed.off("u")) << "a switch the user turned off stays off";
        EXPECT_EQ(bed.journal(), Bundles{});
    }
}

// No case calls grant(), so each starts without access. release() may succeed only when the
// journal names nothing to switch back on, and it sets a problem even when it succeeds. The
// version 26 cases lack access too, yet the problem they name is the missing support, so that one
// takes precedence.
TEST(native_visibility, without_access_or_support_release_succeeds_only_with_nothing_to_restore)
{
    struct Case {
        const char* name;
        bool oldSystem;
        std::optional<std::string> journal;  // absent: no file
        bool released;
        const char* problem;
    };
    // A journal that does not decode is judged by the names still legible in it. A lone { names
    // nothing and lets release() succeed, while {"com.a names com.a although its quote and brace
    // are never closed, so release() must refuse.
    const std::vector<Case> cases = {
        {"no access, no journal", false, std::nullopt, true, "点击“启用收纳…”完成一次授权，保留专注模式等系统图标"},
        {"no access, empty journal", false, std::string("[]"), true, "点击“启用收纳…”完成一次授权，保留专注模式等系统图标"},
        {"no access, owned switches", false, std::string("[\"com.a\"]"), false, "点击“启用收纳…”完成一次授权，保留专注模式等系统图标"},
        {"no access, unreadable journal naming nothing", false, std::string("{"), true,
         "点击“启用收纳…”完成一次授权，保留专注模式等系统图标"},
        {"no access, unreadable journal naming com.a", false, std::string("{\"com.a"), false,
         "点击“启用收纳…”完成一次授权，保留专注模式等系统图标"},
        {"version 26, no journal", true, std::nullopt, true, "当前系统不支持收纳"},
        {"version 26, owned switches", true, std::string("[\"com.a\"]"), false, "当前系统不支持收纳"},
    };
    for (const Case& c : cases) {
        auto scenario = threeApplications();
        if (c.oldSystem)
            scenario.operatingSystemMajorVersion = 26;
        Bed bed(scenario);
        if (c.journal) {
            EXPECT_TRUE(bed.files.createFolders(bed.visibility->folder()));
            EXPECT_TRUE(bed.files.writeAtomically(bed.visibility->journalFile(), *c.journal));
        }
        EXPECT_EQ(bed.visibility->release(), c.released) << c.name;
        EXPECT_EQ(bed.visibility->problem(), c.problem) << c.name;
    }
}

TEST(native_visibility, failures_name_their_problem_and_keep_the_journal_covering)
{
    {
        Bed bed;
        bed.grant();
        bed.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
        EXPECT_EQ(bed.hide({"com.a"}), false);
        EXPECT_EQ(bed.appliedProblem, "菜单栏配置读取或保存失败，已保留恢复记录");
        EXPECT_FALSE(bed.off("a")) << "nothing is switched off without a journal";
    }
    {
        Bed bed;
        bed.grant();
        bed.writeJournal({"com.b"});
        auto scenario = bed.mac.session().scenario();
        // The write has no effect, and only reading the value back can show it. By then the
        // journal has grown from {com.b} to {com.a, com.b}, and it must stay that wide: until a
        // value is confirmed, either switch may be off.
        scenario.preferenceWritesIgnored = true;
        bed.mac.session().applyScenario(scenario);
        EXPECT_EQ(bed.hide({"com.a"}), false);
        EXPECT_EQ(bed.appliedProblem, "系统未能保存菜单栏开关，请重新授权");
        EXPECT_EQ(bed.journal(), (Bundles{"com.a", "com.b"}));
        EXPECT_FALSE(bed.visibility->publishedTargets());
    }
    // The key is absent in the first round and holds a string where data is expected in the
    // second.
    for (const bool notData : {false, true}) {
        Bed bed;
        bed.grant();
        PlistDictionary root;
        if (notData)
            root.set("trackedApplications", PlistValue::string("not data"));
        const auto encoded = std::get<std::vector<std::uint8_t>>(encodeBinaryPlist(PlistValue::dictionary(root)));
        EXPECT_TRUE(
            bed.files.writeAtomically(bed.mac.session().controlCenterPreferenceFile(), std::string(encoded.begin(), encoded.end())));
        EXPECT_EQ(bed.hide({"com.a"}), false);
        EXPECT_EQ(bed.appliedProblem, "无法读取菜单栏开关，请重新授权");
    }
}

TEST(native_visibility, a_stored_value_that_cannot_be_read_refuses_only_a_restore_that_needs_it)
{
    // The values fail at successive stages of reading: no key, the wrong type, bytes that do not
    // decode, a decoded root that is a dictionary instead of a list, and data that unfolds to an
    // enormous size.
    const struct {
        const char* name;
        std::optional<PlistValue> value;
    } cases[] = {
        {"missing", std::nullopt},
        {"not data", PlistValue::string("not data")},
        {"not a property list", PlistValue::data({'x', 'y'})},
        {"a root that is not a list", PlistValue::data(std::get<std::vector<std::uint8_t>>(encodeBinaryPlist(PlistValue::dictionary())))},
        {"gigabytes once unfolded", PlistValue::data(testing::sharedDataBomb())},
    };
    for (const auto& c : cases) {
        for (const bool owned : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (owned ? ", with a journal" : ""));
            Bed bed;
            bed.grant();
            if (owned)
                bed.writeJournal({"com.b"});
            PlistDictionary root;
            if (c.value)
                root.set("trackedApplications", *c.value);
            const auto encoded = std::get<std::vector<std::uint8_t>>(encodeBinaryPlist(PlistValue::dictionary(root)));
            ASSERT_TRUE(
                bed.files.writeAtomically(bed.mac.session().controlCenterPreferenceFile(), std::string(encoded.begin(), encoded.end())));

            EXPECT_EQ(bed.hide({"com.a"}), false);
            EXPECT_EQ(bed.appliedProblem, "无法读取菜单栏开关，请重新授权");
            EXPECT_EQ(bed.visibility->release(), !owned) << "only an owned switch needs the value";
            if (owned) {
                // com.b stays because its switch could not be restored. com.a has not joined it,
                // since the stored value has to be readable before the journal is widened for a
                // new bundle.
                EXPECT_EQ(bed.journal(), Bundles{"com.b"});
            }
        }
    }
}

TEST(native_visibility, unregistered_applications_stay_shown_while_others_are_hidden)
{
    auto scenario = threeApplications();
    // The system has no switch for com.c yet, so there is nothing to turn off. The request is met
    // in part: com.a is hidden all the same, and the false result says that something is still
    // outstanding.
    scenario.application("c")->registered = false;
    Bed bed(scenario);
    bed.grant();
    EXPECT_EQ(bed.hide({"com.a", "com.c"}), false);
    EXPECT_EQ(bed.appliedProblem, "部分应用尚未被系统登记，暂时保留显示；稍后自动重试");
    EXPECT_TRUE(bed.off("a"));
    EXPECT_FALSE(bed.off("c"));
    EXPECT_EQ(bed.visibility->hiddenBundles(), Bundles{"com.a"});
}

TEST(native_visibility, icons_still_seen_after_the_delay_are_named)
{
    auto scenario = threeApplications();
    // The switch is stored as off but the icon stays on screen, so only the delayed check can
    // notice. The message shows the application's name while the set holds its bundle, and
    // confirmedTargets() is nullopt because the request as a whole was not confirmed.
    scenario.application("b")->ignoresMenuBarSwitch = true;
    scenario.application("b")->name = "倔强应用";
    Bed bed(scenario);
    bed.grant();
    EXPECT_EQ(bed.hide({"com.a", "com.b"}), false);
    EXPECT_EQ(bed.visibility->unconcealedBundles(), Bundles{"com.b"});
    EXPECT_EQ(bed.visibility->problem(), "暂未收纳：倔强应用；图标保留在菜单栏");
    EXPECT_FALSE(bed.visibility->confirmedTargets());
}

TEST(native_visibility, a_newer_request_makes_the_older_verification_complete_false)
{
    auto scenario = threeApplications();
    scenario.application("b")->ignoresMenuBarSwitch = true;
    Bed bed(scenario);
    bed.grant();

    // The first verification would find b still shown; the second request no longer asks for b.
    std::vector<std::pair<bool, Bundles>> first;
    std::optional<bool> second;
    bed.visibility->setHiddenBundles({"com.a", "com.b"}, [&](bool ok) { first.emplace_back(ok, bed.visibility->unconcealedBundles()); });
    bed.visibility->setHiddenBundles({"com.a", "com.c"}, [&](bool ok) { second = ok; });
    bed.mac.dispatch.advance(NativeVisibility::verificationDelay);

    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0].first);
    EXPECT_EQ(first[0].second, Bundles{}) << "the stale verification left unconcealedBundles alone";
    EXPECT_EQ(second, true);
    EXPECT_EQ(bed.visibility->confirmedTargets(), (Bundles{"com.a", "com.c"}));
}

TEST(native_visibility, an_identical_request_within_a_minute_reads_nothing)
{
    Bed bed;
    bed.grant();
    ASSERT_EQ(bed.hide({"com.a"}), true);

    const int fileReads = bed.faulty.reads();
    const int preferenceReads = bed.mac.session().preferenceReads();
    std::optional<bool> result;
    bed.mac.dispatch.advance(30);
    // com.apple.thing is dropped before requests are compared, so this counts as the same request
    // as {com.a}. Thirty seconds is within the minute, so the earlier confirmation answers inside
    // the call and both read counters stand still.
    bed.visibility->setHiddenBundles({"com.a", "com.apple.thing"}, [&](bool ok) { result = ok; });
    EXPECT_EQ(result, true) << "answered before returning";
    EXPECT_EQ(bed.faulty.reads(), fileReads);
    EXPECT_EQ(bed.mac.session().preferenceReads(), preferenceReads);

    // A relaunched target changes the fingerprint: applied and verified again.
    bed.mac.session().relaunch("a");
    result.reset();
    bed.visibility->setHiddenBundles({"com.a"}, [&](bool ok) { result = ok; });
    // An empty result on return shows that the remembered answer was not used and a new on-screen
    // check is pending.
    EXPECT_FALSE(result);
    EXPECT_GT(bed.mac.session().preferenceReads(), preferenceReads);
    bed.mac.dispatch.advance(1);
    EXPECT_EQ(result, true);

    // After a minute the same request is verified again.
    bed.mac.dispatch.advance(61);
    result.reset();
    bed.visibility->setHiddenBundles({"com.a"}, [&](bool ok) { result = ok; });
    EXPECT_FALSE(result);
    bed.mac.dispatch.advance(1);
    EXPECT_EQ(result, true);
}

// The value this program wrote is remembered, not decoded again, only while the stored bytes are
// exactly those it wrote: a switch the person turned back on is read and switched off again.
TEST(native_visibility, a_value_changed_by_another_writer_is_read_afresh)
{
    Bed bed;
    bed.grant();
    ASSERT_EQ(bed.hide({"com.a", "com.b"}), true);
    ASSERT_TRUE(bed.off("a"));
    // The stored bytes now differ from those the class last wrote. Planning from its remembered
    // value would find com.a off already and leave the icon showing.
    bed.switchByHand("com.a", true);
    ASSERT_FALSE(bed.off("a"));

    bed.mac.dispatch.advance(61);  // the last confirmation is too old to answer for the bar now
    EXPECT_EQ(bed.hide({"com.a", "com.b"}), true);
    EXPECT_TRUE(bed.off("a")) << "planned from the value as stored, not as last written";
    EXPECT_TRUE(bed.off("b"));
    EXPECT_EQ(bed.journal(), (Bundles{"com.a", "com.b"}));
}

TEST(native_visibility, an_empty_request_completes_at_once)
{
    Bed bed;
    bed.grant();
    std::optional<bool> result;
    // Neither bundle can be acted on, so the request comes down to nothing and has no icon to
    // check. confirmedTargets() then holds an empty set, which is distinct from the nullopt of an
    // unconfirmed request.
    bed.visibility->setHiddenBundles({"com.apple.thing", "com.notrunning"}, [&](bool ok) { result = ok; });
    EXPECT_EQ(result, true);
    EXPECT_EQ(bed.visibility->confirmedTargets(), Bundles{});
}

// release() and restoreAtLaunch() keep the same rule, the latter on a new instance: the journal is
// emptied only once a read-back shows the switch on. Emptying it on the strength of the write
// alone would leave com.a off with no record to restore it from.
TEST(native_visibility, a_restore_the_system_ignored_keeps_the_journal_until_a_restore_is_read_back)
{
    for (const bool atLaunch : {false, true}) {
        Bed bed;
        bed.grant();
        ASSERT_EQ(bed.hide({"com.a"}), true);
        ASSERT_TRUE(bed.off("a"));

        auto scenario = bed.mac.session().scenario();
        scenario.preferenceWritesIgnored = true;
        bed.mac.session().applyScenario(scenario);
        if (atLaunch)
            bed.visibility = bed.make();
        const auto restore = [&] { return atLaunch ? bed.visibility->restoreAtLaunch() : bed.visibility->release(); };
        EXPECT_FALSE(restore()) << "atLaunch " << atLaunch;
        EXPECT_EQ(bed.visibility->problem(), "系统未能保存菜单栏开关，请重新授权");
        EXPECT_TRUE(bed.off("a"));
        EXPECT_EQ(bed.journal(), Bundles{"com.a"}) << "the switch is still off, so the journal must still name it";

        scenario.preferenceWritesIgnored = false;
        bed.mac.session().applyScenario(scenario);
        // The same instance has to be able to try again once writes take effect; an earlier
        // failure must not stick.
        EXPECT_TRUE(restore());
        EXPECT_FALSE(bed.off("a"));
        EXPECT_EQ(bed.journal(), Bundles{});
    }
}

TEST(native_visibility, an_unreadable_journal_is_kept_aside_and_what_is_legible_in_it_restored)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> damage;
        bool restoresA;  // com.a is still named legibly
    };
    const auto write = [](std::string text) { return [text](const std::filesystem::path& file) { testing::writeFile(file, text); }; };
    // None of these is a valid journal, so names are picked out of whatever text remains. In the
    // save cut off, com.a counts without its closing quote, which matters because it is the switch
    // that is off. com.apple.thing and com.lilanbao.app are legible too but cannot be managed. The
    // 100000 open brackets would exhaust the stack of a parser that recursed without a depth
    // limit.
    const std::vector<Case> cases = {
        {"not json", write("not json"), false},
        {"a folder", [](const std::filesystem::path& file) { std::filesystem::remove(file), std::filesystem::create_directory(file); },
         false},
        {"wrong shape", write(R"({"com.a": 1, "x": ["com.apple.thing"]})"), true},
        {"a number among the names", write(R"(["com.a", 3])"), true},
        {"a save cut off", write(R"(["com.b", "com.a)"), true},
        {"plain words", write("com.a\ncom.lilanbao.app\n"), true},
        {"nested deeply", write(std::string(100000, '[')), false},
    };
    for (const Case& c : cases) {
        Bed bed;
        bed.grant();
        ASSERT_EQ(bed.hide({"com.a"}), true) << c.name;
        bed.visibility = bed.make();  // a new start finds the damaged journal
        c.damage(bed.visibility->journalFile());
        const bool folder = std::filesystem::is_directory(bed.visibility->journalFile());
        // Read before the restore, which moves the file away. A folder has no bytes to compare.
        const std::string damaged = folder ? "" : testing::readFile(bed.visibility->journalFile());

        EXPECT_TRUE(bed.visibility->restoreAtLaunch()) << c.name;
        // The restore succeeds even where com.a is not legible. Nothing then ties that switch to
        // this program, so a stays off, and the journal written further down names com.b alone.
        EXPECT_EQ(bed.off("a"), !c.restoresA) << c.name;
        const auto aside = bed.visibility->takeSetAsideJournal();
        ASSERT_TRUE(aside) << c.name;
        EXPECT_EQ(aside->filename(), "visibility-recovery.rejected.json") << c.name;
        if (!folder) {
            EXPECT_EQ(testing::readFile(*aside), damaged) << c.name << ": kept byte for byte";
        }
        EXPECT_FALSE(bed.visibility->takeSetAsideJournal()) << "told once";
        EXPECT_TRUE(bed.visibility->release()) << c.name;
        EXPECT_EQ(bed.hide({"com.b"}), true) << c.name << ": collecting works again";
        EXPECT_EQ(bed.journal(), Bundles{"com.b"}) << c.name;
    }
}

TEST(native_visibility, a_journal_that_cannot_be_read_is_never_taken_as_empty)
{
    // The file is there but the system will not hand it over: what it lists is unknown, so every
    // switch it may name stays recorded, nothing new is switched off and nothing is set aside.
    for (const int error : {EACCES, EIO, EMFILE}) {
        SCOPED_TRACE(error);
        Bed bed;
        bed.grant();
        ASSERT_EQ(bed.hide({"com.a"}), true);
        bed.visibility = bed.make();  // a new start
        const std::string before = testing::readFile(bed.visibility->journalFile());
        // The fault covers the class's reads through faulty. testing::readFile goes to the disk
        // directly, so the test can still compare the bytes below.
        bed.faulty.failReads(error, bed.visibility->journalFile());

        // Damaged text can be kept aside and searched for names, but here nothing of the content
        // is known. Setting the file aside would turn a passing condition, such as EMFILE for too
        // many open files, into a lost record.
        EXPECT_FALSE(bed.visibility->restoreAtLaunch());
        EXPECT_EQ(bed.visibility->problem(), "菜单栏配置读取或保存失败，已保留恢复记录");
        EXPECT_TRUE(bed.visibility->dataFolderFailed()) << "a quit names the data folder";
        EXPECT_FALSE(bed.visibility->release()) << "quit is refused";
        EXPECT_EQ(bed.hide({"com.b"}), false) << "collecting waits";
        EXPECT_FALSE(bed.off("b"));
        EXPECT_TRUE(bed.off("a")) << "not switched on blindly either";
        EXPECT_FALSE(bed.visibility->takeSetAsideJournal());
        EXPECT_EQ(testing::readFile(bed.visibility->journalFile()), before) << "the journal stays where it is";

        bed.faulty.heal();
        EXPECT_TRUE(bed.visibility->release()) << "the next attempt reads again";
        EXPECT_FALSE(bed.off("a"));
        EXPECT_EQ(bed.journal(), Bundles{});
    }
}

TEST(native_visibility, hidden_bundles_follow_the_written_value_when_the_journal_cannot)
{
    // A read-only data folder after hiding: letting the icons back writes the value, but the
    // journal cannot shrink. The icons are on screen, so nothing may still count as hidden (a
    // drawer click would take the reveal road and fail on the same rewrite).
    Bed bed;
    bed.grant();
    ASSERT_EQ(bed.hide({"com.a"}), true);
    ASSERT_EQ(bed.visibility->hiddenBundles(), Bundles{"com.a"});
    bed.faulty.fail(testing::FaultInjectingFileSystem::Fault::readOnly);

    // An empty set asks for the hidden icons back. The switch is written through the preferences
    // service, which the fault on the data folder does not touch.
    bed.hide({});
    EXPECT_FALSE(bed.off("a"));
    EXPECT_EQ(bed.visibility->hiddenBundles(), Bundles{});
    EXPECT_EQ(bed.journal(), Bundles{"com.a"}) << "the stale entry names a switch that is on, which is harmless";
}

TEST(native_visibility, journal_entries_that_govern_no_switch_leave_at_the_next_confirmed_write)
{
    Bed bed;
    bed.grant();
    // The first four entries are an empty name, a path, an Apple bundle and an application the
    // scenario lacks. If such entries were kept for want of a switch to restore, the journal could
    // never become empty.
    bed.writeJournal({"", "../x", "com.apple.controlcenter", "com.gone", "com.a"});
    EXPECT_EQ(bed.hide({"com.b"}), true);
    EXPECT_EQ(bed.journal(), (Bundles{"com.b"})) << "com.a was switched back on; the others name no switch";

    // Released, nothing stale is left to refuse a later quit without access.
    EXPECT_TRUE(bed.visibility->release());
    // Without the bookmark, release() succeeds only if the journal names nothing, so this confirms
    // that the leftovers are gone from disk.
    std::filesystem::remove(bed.visibility->bookmarkFile());
    bed.visibility = bed.make();
    EXPECT_TRUE(bed.visibility->release());
}

TEST(native_visibility, the_on_screen_check_keeps_the_problem_of_an_apply_that_failed)
{
    Bed bed;
    bed.grant();
    bed.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
    EXPECT_EQ(bed.hide({"com.a"}), false);
    // hide() has run past the delay, so the on-screen check has already found com.a still showing.
    // problem() is read here instead of appliedProblem to prove that this check kept the cause and
    // did not replace it with a list of icons.
    EXPECT_EQ(bed.visibility->problem(), "菜单栏配置读取或保存失败，已保留恢复记录") << "not replaced by the icons the check still sees";
}

}  // namespace
}  // namespace lilanbao
