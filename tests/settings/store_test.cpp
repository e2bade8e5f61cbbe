/*
 * Runs the store against real files in a temporary home folder and compares its value in memory
 * with the bytes on disk. Constructing a `Store` loads and normalises the document but writes
 * nothing; only `save`, or an `update` that changes something, writes. A file the store does not
 * accept is replaced by a fresh document in memory and kept aside on the first save. Later tests
 * make single file operations fail to check that value, file and clean-up flag stay consistent,
 * and the last one saves and reloads random settings.
 */
#include "settings/store.h"

#include "platform/posix/posix_file_system.h"
#include "settings/settings_document.h"
#include "support/fault_injecting_file_system.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

namespace lilanbao {
namespace {

using nlohmann::json;
using testing::FaultInjectingFileSystem;
using testing::readFile;
using testing::writeFile;

// Holds 常驻收纳, which the store turns into 收纳 on loading, so tests can tell the loaded value from
// the file. The second profile gives the tests another valid id to switch to.
json twoProfileDocument()
{
    return json::parse(R"({
        "version": 1,
        "activeID": "P1",
        "profiles": [
            {"id": "P1", "name": "工作", "sections": {"com.a": "常驻收纳", "com.b": "显示"}},
            {"id": "P2", "name": "家里", "sections": {}}
        ]
    })");
}

// An empty `scenes` object is enough for the reader, but the other members are required. Without
// them the additions would be dropped and a `presentationReturnID` added by a test could not be
// acted on.
json sceneAdditions()
{
    return json::parse(R"({
        "catalog": {"seeded": false, "knownBundles": [], "pending": {}},
        "newIconPolicy": "show",
        "scenes": {},
        "onboardingComplete": false
    })");
}

class StoreTest : public ::testing::Test {
protected:
    std::filesystem::path url() const { return Store::defaultURL(files); }
    // Writes the document directly, bypassing the store, so a test can plant content the store
    // itself would not write.
    void put(const json& document) { writeFile(url(), document.dump()); }

    // Must stay declared before `files`, which takes its path on construction; members are built
    // in order of declaration.
    testing::TemporaryFolder home;
    PosixFileSystem files{home.path()};
};

TEST_F(StoreTest, default_location_is_in_the_application_support_folder)
{
    EXPECT_EQ(url(), home.path() / "Library" / "Application Support" / "理栏宝" / "settings.json");
    Store store(files);
    EXPECT_EQ(store.url(), url());
}

TEST_F(StoreTest, missing_file_gives_the_fresh_document)
{
    Store store(files);
    EXPECT_FALSE(store.hadSavedSettings());
    // With no file there is nothing old to remove, so a first start must not ask for a clean-up
    // save.
    EXPECT_FALSE(store.requiresFeatureCleanup());
    ASSERT_EQ(store.value().profiles.size(), 1u);
    EXPECT_EQ(store.value().profiles[0].name, "默认配置");
}

TEST_F(StoreTest, documents_that_are_not_accepted_fall_back_and_are_kept_aside_on_first_save)
{
    // The lambdas are called on the spot, so each case holds finished bytes. They cover refusals
    // by the store's own rules, such as version 2 or an unknown `activeID`, as well as text that
    // cannot be read. The last two guard against deep recursion and against loading a 17 MiB file.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"version 2",
         [] {
             json d = twoProfileDocument();
             d["version"] = 2;
             return d.dump();
         }()},
        {"activeID names no profile",
         [] {
             json d = twoProfileDocument();
             d["activeID"] = "P9";
             return d.dump();
         }()},
        {"no profiles",
         [] {
             json d = twoProfileDocument();
             d["activeID"] = "P1";
             d["profiles"] = json::array();
             return d.dump();
         }()},
        {"bad JSON", std::string("{\"version\": 1, \"activeID\": ")},
        {"wrong type",
         [] {
             json d = twoProfileDocument();
             d["profiles"][0]["sections"] = "x";
             return d.dump();
         }()},
        {"nested too deeply", std::string(300000, '[')},
        {"too large to read", std::string(17 * 1024 * 1024, '[')},
    };
    for (const auto& [name, bytes] : cases) {
        // Removes the copy kept by the case before. Otherwise the name would be taken, the new
        // bytes would go to a numbered file, and the check on `rejectedCopyURL` would see old
        // content.
        std::filesystem::remove_all(url().parent_path());
        writeFile(url(), bytes);
        Store store(files);
        EXPECT_FALSE(store.hadSavedSettings()) << name;
        EXPECT_EQ(store.value().profiles.at(0).name, "默认配置") << name;
        EXPECT_EQ(readFile(url()), bytes) << name << ": loading alone never touches the file";

        // This save has to keep the refused bytes aside and put a readable document in their
        // place. Doing only the second would destroy the user's file.
        ASSERT_TRUE(store.save()) << name;
        EXPECT_EQ(readFile(store.rejectedCopyURL()), bytes) << name;
        EXPECT_TRUE(settings_document::read(readFile(url()))) << name;

        // A second save does not copy the fresh document over the kept bytes.
        ASSERT_TRUE(store.save());
        EXPECT_EQ(readFile(store.rejectedCopyURL()), bytes) << name;
    }
}

TEST_F(StoreTest, an_earlier_kept_copy_is_never_overwritten)
{
    writeFile(url(), "first broken");
    ASSERT_TRUE(Store(files).save());
    // Overwrites the good document just saved, so a second store finds a broken file while the
    // first copy already exists.
    writeFile(url(), "second broken");
    Store store(files);
    ASSERT_TRUE(store.save());
    // `rejectedCopyURL` still names the first copy; the second set of bytes goes to the numbered
    // name checked below.
    EXPECT_EQ(readFile(store.rejectedCopyURL()), "first broken");
    std::filesystem::path second = url();
    second.replace_filename("settings.rejected-2.json");
    EXPECT_EQ(readFile(second), "second broken");
}

TEST_F(StoreTest, the_save_that_keeps_a_file_aside_reports_it_once)
{
    writeFile(url(), "first broken");
    // Occupies the plain name beforehand, so the reported path must be the numbered one really
    // used. A handler given `rejectedCopyURL` would fail here.
    writeFile(url().parent_path() / "settings.rejected.json", "kept earlier");
    Store store(files);
    std::vector<std::filesystem::path> reported;
    store.setSetAsideHandler([&](const std::filesystem::path& copy) { reported.push_back(copy); });
    ASSERT_TRUE(store.save());
    // Nothing is left to set aside after the first save, so the handler must stay silent. Calling
    // it again would announce the same copy twice.
    ASSERT_TRUE(store.save());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].filename(), "settings.rejected-2.json");
    EXPECT_EQ(readFile(reported[0]), "first broken");

    // The file is now the document saved above and is accepted, so saving it needs no copy. The
    // shared list would grow to two if the handler ran.
    Store accepted(files);
    accepted.setSetAsideHandler([&](const std::filesystem::path& copy) { reported.push_back(copy); });
    ASSERT_TRUE(accepted.save());
    EXPECT_EQ(reported.size(), 1u) << "nothing was set aside";
}

TEST_F(StoreTest, accepted_document_is_normalised_in_memory_but_not_on_disk)
{
    json document = twoProfileDocument();
    // An absent version is accepted as 1, unlike version 2, which makes the store fall back to a
    // fresh document.
    document.erase("version");
    document["nativeEnabled"] = false;
    put(document);
    const std::string before = readFile(url());

    Store store(files);
    EXPECT_TRUE(store.hadSavedSettings());
    EXPECT_FALSE(store.requiresFeatureCleanup());
    EXPECT_EQ(store.value().activeID, "P1");
    EXPECT_EQ(store.value().profiles[0].sections.at("com.a"), "收纳");
    // The file says false, yet the loaded value is true: the store overrides the saved choice,
    // while the reader alone would keep it.
    EXPECT_EQ(store.value().nativeEnabled, true);
    EXPECT_EQ(readFile(url()), before);

    // `save` writes although nobody changed the value since loading, which is how the normalised
    // form reaches the disk. `update` would skip the write if its function changed nothing.
    ASSERT_TRUE(store.save());
    const json saved = json::parse(readFile(url()));
    EXPECT_EQ(saved["profiles"][0]["sections"]["com.a"], "收纳");
    EXPECT_EQ(saved["nativeEnabled"], true);
    EXPECT_EQ(saved["version"], 1);
}

TEST_F(StoreTest, retired_keys_require_a_clean_up_save)
{
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        bool cleanup;
        // The profile expected to be active after loading. The document itself says P1, so P2
        // shows that the retired key was followed.
        std::string activeID;
    };
    // Presence of the key is what counts, so null still requires a clean-up. Only
    // `presentationReturnID` can change the active profile, and only if it names an existing one:
    // P2 is followed, `gone` leaves P1. `presentationProfileID` set to P2 also leaves P1.
    const std::vector<Case> cases = {
        {"pinnedBundles in an organization",
         [](json& d) {
             d["profiles"][0]["organization"] = {{"groups", json::array()}, {"memberships", json::object()}, {"pinnedBundles", {"com.a"}}};
         },
         true, "P1"},
        {"presentationReturnID naming a profile",
         [](json& d) {
             d["additions"] = sceneAdditions();
             d["additions"]["scenes"]["presentationReturnID"] = "P2";
         },
         true, "P2"},
        {"presentationReturnID naming no profile",
         [](json& d) {
             d["additions"] = sceneAdditions();
             d["additions"]["scenes"]["presentationReturnID"] = "gone";
         },
         true, "P1"},
        {"presentationReturnID null",
         [](json& d) {
             d["additions"] = sceneAdditions();
             d["additions"]["scenes"]["presentationReturnID"] = nullptr;
         },
         true, "P1"},
        {"presentationProfileID",
         [](json& d) {
             d["additions"] = sceneAdditions();
             d["additions"]["scenes"]["presentationProfileID"] = "P2";
         },
         true, "P1"},
        {"retired key inside broken additions still counts",
         [](json& d) {
             // These additions are incomplete and get dropped by the reader, but the key is still
             // in the file. Detection therefore cannot rely on the parsed settings.
             d["additions"] = {{"scenes", {{"presentationProfileID", 1}}}};
         },
         true, "P1"},
        {"no retired key", [](json&) {}, false, "P1"},
        {"pinnedBundles elsewhere does not count", [](json& d) { d["pinnedBundles"] = 1; }, false, "P1"},
    };
    for (const Case& c : cases) {
        json document = twoProfileDocument();
        c.change(document);
        put(document);
        Store store(files);
        ASSERT_TRUE(store.hadSavedSettings()) << c.name;
        EXPECT_EQ(store.requiresFeatureCleanup(), c.cleanup) << c.name;
        EXPECT_EQ(store.value().activeID, c.activeID) << c.name;
        if (store.value().additions) {
            // The id is used once during loading and then cleared, so it cannot switch the profile
            // again later.
            EXPECT_FALSE(store.value().additions->scenes.retiredRecoveryProfileID) << c.name;
        }

        ASSERT_TRUE(store.save()) << c.name;
        // The flag goes down only because the file was rewritten, and the search below confirms
        // that the retired keys are really gone from the text.
        EXPECT_FALSE(store.requiresFeatureCleanup()) << c.name;
        const std::string saved = readFile(url());
        for (const char* key : {"pinnedBundles", "presentationReturnID", "presentationProfileID"})
            EXPECT_EQ(saved.find(key), std::string::npos) << c.name << ": " << key;
    }
}

TEST(retired_keys, odd_shapes_do_not_count)
{
    // A key counts only at its exact place: `profiles` must be a list, and `organization` and
    // `scenes` must be objects. Text that is not JSON gives false instead of failing.
    EXPECT_FALSE(hasRetiredKeys("not json"));
    EXPECT_FALSE(hasRetiredKeys(R"({"profiles": {"organization": {"pinnedBundles": 1}}})"));
    EXPECT_FALSE(hasRetiredKeys(R"({"profiles": [1, "x", {"organization": ["pinnedBundles"]}]})"));
    EXPECT_FALSE(hasRetiredKeys(R"({"additions": {"scenes": ["presentationReturnID"]}})"));
    // The number before the object must be passed over, not end the search, and a null value still
    // counts as the key being present.
    EXPECT_TRUE(hasRetiredKeys(R"({"profiles": [1, {"organization": {"pinnedBundles": null}}]})"));
}

TEST_F(StoreTest, save_creates_missing_folders)
{
    // Three folder levels are missing, so creating just the direct parent would not be enough.
    const std::filesystem::path nested = home.path() / "a" / "b" / "c" / "settings.json";
    Store store(files, nested);
    ASSERT_TRUE(store.save());
    EXPECT_TRUE(std::filesystem::exists(nested));
}

TEST_F(StoreTest, a_failed_update_leaves_file_and_value_as_they_were)
{
    put(twoProfileDocument());
    {
        Store store(files);
        // Brings the file into the store's own written form before its bytes are recorded. The
        // block ends this store's life before the faulty ones open the same file.
        ASSERT_TRUE(store.save());
    }
    const std::string before = readFile(url());

    // Covers the successive steps of a save. Content is written elsewhere and then renamed over
    // the document, so a failure at any of these steps must leave the old file whole.
    for (const auto fault : {FaultInjectingFileSystem::Fault::createFolders, FaultInjectingFileSystem::Fault::write,
                             FaultInjectingFileSystem::Fault::rename}) {
        FaultInjectingFileSystem faulty(files);
        Store store(faulty);
        const Settings loaded = store.value();
        // Set only after the store has loaded, so the fault hits the update and not the
        // construction.
        faulty.fail(fault);
        EXPECT_FALSE(store.update([](Settings& settings) { settings.profiles[0].name = "changed"; }));
        EXPECT_EQ(readFile(url()), before);
        EXPECT_EQ(store.value(), loaded) << "rolled back";
        // Nothing but the document itself is left in the folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(url().parent_path()), {}), 1);
    }

    FaultInjectingFileSystem faulty(files);
    Store store(faulty);
    // Taken after loading, so the comparison below counts only writes made by the update.
    const int writes = faulty.writeAttempts();
    // Assigning the name to itself leaves the value equal, and the update must report success
    // without touching the disk.
    EXPECT_TRUE(store.update([](Settings& settings) { settings.profiles[0].name = settings.profiles[0].name; }));
    EXPECT_EQ(faulty.writeAttempts(), writes) << "an update that changes nothing writes nothing";
    EXPECT_TRUE(store.update([](Settings& settings) { settings.profiles[0].name = "renamed"; }));
    // A new store reads the name from disk, which shows that the change was not just kept in
    // memory.
    EXPECT_EQ(Store(files).value().profiles[0].name, "renamed");
}

TEST_F(StoreTest, failed_cleanup_save_keeps_the_cleanup_flag)
{
    json document = twoProfileDocument();
    document["profiles"][0]["organization"] = {{"groups", json::array()}, {"memberships", json::object()}, {"pinnedBundles", 1}};
    put(document);
    FaultInjectingFileSystem faulty(files);
    Store store(faulty);
    faulty.fail(FaultInjectingFileSystem::Fault::write);
    EXPECT_FALSE(store.save());
    // The retired key is still on disk after the failed write. Clearing the flag here would mean
    // nobody asks for the clean-up again.
    EXPECT_TRUE(store.requiresFeatureCleanup());
    faulty.heal();
    EXPECT_TRUE(store.save());
    EXPECT_FALSE(store.requiresFeatureCleanup());
}

// Random documents the store accepts: saved and loaded again they give an equal Settings.
Settings randomAcceptedSettings(std::mt19937& random)
{
    const std::vector<std::string> texts = {"com.a", "com.b|Item|0", "理栏宝", "a/b\\c\"d", "", "😀 emoji", "x\ny", "com.c|pending|0"};
    // 常驻收纳 is left out on purpose: the store would load it as 收纳, and the comparison after
    // reloading would fail.
    const std::vector<std::string> positions = {"显示", "收纳", "隐藏"};
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    auto chance = [&] { return random() % 2 == 0; };
    auto textSet = [&] {
        std::set<std::string> set;
        for (unsigned i = random() % 4; i > 0; --i)
            set.insert(pick(texts));
        return set;
    };

    Settings settings;
    // Has to be true, because loading turns a saved false into true and the result would no longer
    // be equal.
    settings.nativeEnabled = true;
    // Gives one to three profiles, since a document without any is refused. Counting down makes
    // the ids distinct; with three profiles they are P3, P2, P1.
    for (auto p = 1 + random() % 3; p > 0; --p) {
        Profile profile;
        profile.id = "P" + std::to_string(p);
        profile.name = pick(texts);
        for (auto i = random() % 5; i > 0; --i)
            profile.sections[pick(texts)] = pick(positions);
        for (unsigned i = random() % 4; i > 0; --i)
            profile.collectedOrder.push_back(pick(texts));
        if (chance())
            profile.excludedBundles = textSet();
        if (chance()) {
            CollectionOrganization organization;
            organization.groups.push_back(CollectionGroup::named(pick(texts)));
            organization.memberships[pick(texts)] = organization.groups[0].id;
            profile.organization = organization;
        }
        settings.profiles.push_back(profile);
    }
    // Picks an id that exists, because an `activeID` without a matching profile makes the store
    // fall back to a fresh document.
    settings.activeID = settings.profiles[random() % settings.profiles.size()].id;
    if (chance()) {
        MenuExtensions additions;
        additions.catalog.seeded = chance();
        additions.catalog.knownBundles = textSet();
        if (chance())
            additions.catalog.pending["com.n"] = {"com.n", pick(texts), chance() ? std::optional<std::string>(pick(texts)) : std::nullopt};
        additions.newIconPolicy = chance() ? NewIconPolicy::show : NewIconPolicy::collect;
        additions.scenes.enabled = chance();
        additions.scenes.manuallyPaused = chance();
        if (chance())
            additions.scenes.internalProfileID = settings.profiles[0].id;
        if (chance())
            additions.scenes.externalProfileID = pick(texts);
        additions.onboardingComplete = chance();
        settings.additions = additions;
    }
    if (chance()) {
        std::map<std::string, AddedApplication> applications;
        // The space is written as `%20`; a bare one would make the reader drop the URL and break
        // the equality.
        applications[pick(texts)] = {pick(texts), chance() ? std::optional<std::string>("file:///Applications/X%20Y.app/") : std::nullopt,
                                     textSet()};
        settings.addedApplications = applications;
    }
    return settings;
}

TEST_F(StoreTest, accepted_documents_survive_a_save_and_load_unchanged)
{
    // A fixed seed gives the same number sequence on each run, so a failing round can be repeated.
    std::mt19937 random(20261215);
    for (int round = 0; round < 200; ++round) {
        const Settings original = randomAcceptedSettings(random);
        Store writer(files);
        // Replaces the whole value, whatever the previous round left in the file. Reading then
        // goes through a second store, so the comparison covers the bytes on disk and not the
        // writer's memory.
        ASSERT_TRUE(writer.update([&](Settings& settings) { settings = original; }));
        Store reader(files);
        ASSERT_TRUE(reader.hadSavedSettings()) << round;
        EXPECT_EQ(reader.value(), original) << "round " << round << ": " << readFile(url());
    }
}

}  // namespace
}  // namespace lilanbao
