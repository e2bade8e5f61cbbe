// The update channel's configuration, version order, the choice of update, the signed feed and
// the updater's own state file.
#include "platform/posix/posix_file_system.h"
#include "support/fault_injecting_file_system.h"
#include "support/temporary_folder.h"
#include "support/update_site.h"
#include "updates/appcast.h"
#include "updates/information_keys.h"
#include "updates/signatures.h"
#include "updates/update_configuration.h"
#include "updates/update_selection.h"
#include "updates/update_state.h"
#include "updates/version_order.h"

#include <gtest/gtest.h>

namespace lilanbao::updates {
namespace {

const std::string addressIssue = "更新地址配置有误，请联系开发者";
const std::string signatureIssue = "更新签名配置有误，请联系开发者";
const std::string preferenceIssue = "更新偏好配置有误，请联系开发者";

Information sound()
{
    return testing::soundChannel();
}

TEST(update_configuration, a_sound_channel_has_no_issue)
{
    EXPECT_EQ(configurationIssue(sound()), std::nullopt);
}

// Keys and signatures travel as Base64; each byte string has exactly one text.
TEST(base64, encodes_as_written_and_refuses_every_other_text)
{
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\xfe\x80", 4), "AP/+gA=="},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(encodeBase64(bytes), text);
        EXPECT_EQ(decodeBase64(text), bytes) << text;
    }
    const KeyPair key = generateKeyPair();
    EXPECT_EQ(decodeBase64(encodeBase64(key.secretKey)), key.secretKey);
    for (const char* refused :
         {"Zg", "Zg=", "Zg===", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", " Zm9v", "Zm-v", "Zm_v", "====", "Z===", "Zg==Zg=="})
        EXPECT_EQ(decodeBase64(refused), std::nullopt) << refused;
}

TEST(update_configuration, feed_addresses)
{
    const struct {
        const char* address;
        bool acceptable;
    } cases[] = {
        {"https://updates.lilanbao.app/appcast.xml", true},
        {"https://updates.lilanbao.app/stable/appcast.xml", true},
        {"https://127.0.0.1:8443/appcast.xml", true},
        {"http://updates.lilanbao.app/appcast.xml", false},
        {"ftp://updates.lilanbao.app/appcast.xml", false},
        {"HTTPS-like://updates.lilanbao.app/appcast.xml", false},
        {"https://updates.lilanbao.app/appcast.xml?channel=beta", false},
        {"https://updates.lilanbao.app/appcast.xml#top", false},
        {"https://user@updates.lilanbao.app/appcast.xml", false},
        {"https://user:secret@updates.lilanbao.app/appcast.xml", false},
        {"https://updates.lilanbao.app/feed.xml", false},
        {"https://updates.lilanbao.app/appcast.xml.bak", false},
        {"https://updates.lilanbao.app/", false},
        {"https:///appcast.xml", false},
        {"updates.lilanbao.app/appcast.xml", false},
        {"", false},
        // The text as written, not as a URL library would normalise it.
        {"HTTPS://updates.lilanbao.app/appcast.xml", false},
        {"Https://updates.lilanbao.app/appcast.xml", false},
        {"https://updates.lilanbao.app/appcast.xml?", false},
        {"https://updates.lilanbao.app/appcast.xml#", false},
        {"https://updates.lilanbao.app/appcast.xml?#", false},
        {"https://updates.lilanbao.app?/appcast.xml", false},
        {"https://@updates.lilanbao.app/appcast.xml", false},
        {"https://:@updates.lilanbao.app/appcast.xml", false},
        {"https://updates.lilanbao.app:/appcast.xml", false},
        {"https://updates.lilanbao.app:84x3/appcast.xml", false},
        {"https://updates.lilanbao.app/app cast/appcast.xml", false},
        {"https://updates.lilanbao.app/appcast.xml\n", false},
        {" https://updates.lilanbao.app/appcast.xml", false},
        {"https://updates.lilanbao.app\\appcast.xml", false},
        {"https://[::1]:8443/appcast.xml", true},
        {"https://[::1/appcast.xml", false},
        {"https://更新.理栏宝.app/appcast.xml", true},
        {"https://updates.lilanbao.app:65535/appcast.xml", true},
        {"https://updates.lilanbao.app:65536/appcast.xml", false},
        {"https://[]/appcast.xml", false},
        {"https://[::1::2]/appcast.xml", false},
        {"https://[example.com]/appcast.xml", false},
        {"https://up<dates>.lilanbao.app/appcast.xml", false},
        {"https://updates.lilanbao.app%2f/appcast.xml", false},
        {"https://updates..lilanbao.app/appcast.xml", false},
        {"https://.lilanbao.app/appcast.xml", false},
    };
    for (const auto& c : cases) {
        Information information = sound();
        information[feedURLKey] = std::string(c.address);
        EXPECT_EQ(configurationIssue(information), c.acceptable ? std::nullopt : std::optional<std::string>(addressIssue)) << c.address;
    }
}

TEST(update_configuration, each_rule_in_order)
{
    const struct {
        const char* name;
        std::function<void(Information&)> change;
        std::optional<std::string> issue;
    } cases[] = {
        {"no feed entry", [](Information& i) { i.erase(feedURLKey); }, addressIssue},
        {"feed entry not text", [](Information& i) { i[feedURLKey] = true; }, addressIssue},
        {"31-byte key", [](Information& i) { i[publicKeyKey] = encodeBase64(std::string(31, 'k')); }, signatureIssue},
        {"33-byte key", [](Information& i) { i[publicKeyKey] = encodeBase64(std::string(33, 'k')); }, signatureIssue},
        {"key not Base64", [](Information& i) { i[publicKeyKey] = std::string("not base64!"); }, signatureIssue},
        {"no key", [](Information& i) { i.erase(publicKeyKey); }, signatureIssue},
        {"signed feed not required", [](Information& i) { i[requireSignedFeedKey] = false; }, signatureIssue},
        {"signed feed as text", [](Information& i) { i[requireSignedFeedKey] = std::string("true"); }, signatureIssue},
        {"no verification entry", [](Information& i) { i.erase(verifyBeforeExtractionKey); }, signatureIssue},
        {"automatic updates missing", [](Information& i) { i.erase(allowsAutomaticUpdatesKey); }, preferenceIssue},
        {"automatic install missing", [](Information& i) { i.erase(automaticallyUpdateKey); }, preferenceIssue},
        {"profiling missing", [](Information& i) { i.erase(enableSystemProfilingKey); }, preferenceIssue},
        {"profiling on", [](Information& i) { i[enableSystemProfilingKey] = true; }, preferenceIssue},
        {"automatic install as 0", [](Information& i) { i[automaticallyUpdateKey] = std::int64_t{0}; }, preferenceIssue},
        {"address wins over key",
         [](Information& i) {
             i[feedURLKey] = std::string("http://x/appcast.xml");
             i.erase(publicKeyKey);
         },
         addressIssue},
        {"key wins over preferences",
         [](Information& i) {
             i.erase(publicKeyKey);
             i.erase(enableSystemProfilingKey);
         },
         signatureIssue},
        {"an empty information file", [](Information& i) { i.clear(); }, addressIssue},
    };
    for (const auto& c : cases) {
        Information information = sound();
        c.change(information);
        EXPECT_EQ(configurationIssue(information), c.issue) << c.name;
    }
}

TEST(version_order, numeric_segments)
{
    const struct {
        const char* left;
        const char* right;
        int order;
    } cases[] = {
        {"1.0.1", "1.0.0", 1},    {"1.10", "1.9", 1}, {"1.0", "1", 0},
        {"1.0.0", "1.0.0.1", -1}, {"2", "10", -1},    {"", "0", 0},
        {"1.2b3", "1.2", 0},      {"1.x", "1.0", 0},  {"99999999999999999999999", "1", 1},
    };
    for (const auto& c : cases) {
        const int order = compareVersions(c.left, c.right);
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.left << " vs " << c.right;
        EXPECT_EQ((order > 0) - (order < 0), -((compareVersions(c.right, c.left) > 0) - (compareVersions(c.right, c.left) < 0)));
    }
}

AppcastItem item(std::string version, std::string minimumSystem = "")
{
    AppcastItem entry;
    entry.version = version;
    entry.shortVersion = "1.0." + version;
    entry.minimumSystemVersion = std::move(minimumSystem);
    entry.archiveURL = "https://updates.lilanbao.app/" + version + ".tar";
    entry.archiveLength = 10;
    entry.archiveSignature = "c2ln";
    return entry;
}

TEST(update_selection, the_newest_applicable_version_and_never_a_downgrade)
{
    const struct {
        const char* name;
        std::vector<AppcastItem> items;
        std::optional<std::string> skipped;
        std::optional<std::string> chosen;
        NoUpdateReason reason;
    } cases[] = {
        {"newest of several, in any order", {item("11"), item("13"), item("12")}, {}, "13", {}},
        {"only older versions", {item("8"), item("9")}, {}, {}, NoUpdateReason::onLatestVersion},
        {"the installed version again", {item("10")}, {}, {}, NoUpdateReason::onLatestVersion},
        {"newer needs a newer system", {item("12", "15.0"), item("11", "13.0")}, {}, "11", {}},
        {"only for a newer system", {item("12", "15.0")}, {}, {}, NoUpdateReason::systemIsTooOld},
        {"the skipped version is passed over", {item("12")}, "12", {}, NoUpdateReason::unknown},
        {"a newer one than the skipped", {item("12"), item("13")}, "12", "13", {}},
        {"an empty feed", {}, {}, {}, NoUpdateReason::unknown},
    };
    for (const auto& c : cases) {
        const UpdateChoice choice = chooseUpdate(c.items, "10", "14", c.skipped);
        EXPECT_EQ(choice.update ? std::optional(choice.update->version) : std::nullopt, c.chosen) << c.name;
        if (!c.chosen) {
            EXPECT_EQ(choice.reason, c.reason) << c.name;
        }
    }
}

TEST(appcast, what_is_written_reads_back_and_the_signature_covers_every_byte)
{
    const KeyPair key = generateKeyPair();
    AppcastItem release = item("12", "13.0");
    release.releaseNotes = "<script>alert(1)</script> & 新功能\n第二行";
    const std::string feed = signFeed(writeAppcast("理栏宝", {release, item("11")}), key.secretKey);

    const auto split = splitSignedFeed(feed);
    ASSERT_TRUE(split);
    const auto signature = decodeBase64(split->signature);
    ASSERT_TRUE(signature);
    EXPECT_TRUE(verifySignature(split->body, *signature, key.publicKey));
    const auto items = readAppcast(split->body);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0], release) << "the notes stay plain text, markup and all";

    std::string tampered = split->body;
    tampered.replace(tampered.find("1.0.12"), 6, "1.0.99");
    EXPECT_FALSE(verifySignature(tampered, *signature, key.publicKey));
    EXPECT_FALSE(verifySignature(split->body, *signature, generateKeyPair().publicKey)) << "another key";
}

TEST(appcast, the_signature_comment_must_end_the_feed)
{
    const KeyPair key = generateKeyPair();
    const std::string body = writeAppcast("理栏宝", {item("12")});
    EXPECT_FALSE(splitSignedFeed(body)) << "unsigned";
    EXPECT_FALSE(splitSignedFeed(signFeed(body, key.secretKey) + "<rss/>")) << "something after the signature";
    EXPECT_FALSE(splitSignedFeed(body + "<!-- lilanbao-signature:  -->")) << "an empty signature";
    EXPECT_TRUE(splitSignedFeed(signFeed(body, key.secretKey) + "\n\n"));
}

TEST(appcast, incomplete_items_are_left_out_and_bad_xml_is_refused)
{
    const std::string xml = R"(<rss xmlns:llb="x"><channel>
        <item><llb:version>5</llb:version><enclosure url="https://a/5.tar" length="3" llb:edSignature="c2ln"/></item>
        <item><llb:version>6</llb:version><enclosure url="https://a/6.tar" llb:edSignature="c2ln"/></item>
        <item><llb:version>7</llb:version><enclosure url="https://a/7.tar" length="-3" llb:edSignature="c2ln"/></item>
        <item><llb:version>8</llb:version><enclosure url="https://a/8.tar" length="3"/></item>
        <item><enclosure url="https://a/9.tar" length="3" llb:edSignature="c2ln"/></item>
    </channel></rss>)";
    const auto items = readAppcast(xml);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ((*items)[0].shortVersion, "5") << "the version stands in for a missing short version";

    std::string error;
    EXPECT_FALSE(readAppcast("<rss><channel>", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(readAppcast("<feed/>", &error));
}

TEST(appcast, the_publication_time_is_read_from_the_signed_channel)
{
    const struct {
        const char* written;  // the channel's llb:published, or null for none
        std::optional<std::int64_t> seconds;
        bool readable;
    } cases[] = {
        {nullptr, std::nullopt, true},
        {"1970-01-01T00:00:00Z", 0, true},
        {"2000-02-29T23:59:59Z", 951868799, true},
        {"2025-12-15T12:00:00Z", 1765800000, true},
        {" 2099-12-31T23:59:59Z\n", 4102444799, true},
        {"2025-02-29T00:00:00Z", std::nullopt, false},
        {"2025-13-01T00:00:00Z", std::nullopt, false},
        {"2025-12-15T24:00:00Z", std::nullopt, false},
        {"2025-12-15 12:00:00Z", std::nullopt, false},
        {"2025-12-15T12:00:00+01:00", std::nullopt, false},
        {"2025-12-15T12:00:00", std::nullopt, false},
        {"1765800000", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const auto& c : cases) {
        std::string xml = R"(<rss xmlns:llb="x"><channel>)";
        if (c.written)
            xml += std::string("<llb:published>") + c.written + "</llb:published>";
        xml += R"(<item><llb:version>5</llb:version><enclosure url="https://a/5.tar" length="3" llb:edSignature="c2ln"/></item>)";
        xml += "</channel></rss>";
        std::string error;
        const auto feed = readFeed(xml, &error);
        const char* name = c.written ? c.written : "none";
        ASSERT_EQ(feed.has_value(), c.readable) << name;
        if (feed) {
            EXPECT_EQ(feed->published, c.seconds) << name;
            EXPECT_EQ(feed->items.size(), 1u) << name;
        } else {
            EXPECT_FALSE(error.empty()) << name;
        }
    }

    // What the publishing side writes reads back, inside the bytes the signature covers.
    for (const std::optional<std::int64_t> published : {std::optional<std::int64_t>(), std::optional<std::int64_t>(1765800000)}) {
        const std::string body = writeAppcast("理栏宝", {item("12")}, published);
        EXPECT_EQ(readFeed(body)->published, published);
        const std::size_t at = body.find("<llb:published>");
        EXPECT_EQ(at != std::string::npos, published.has_value());
        if (published) {
            EXPECT_LT(at, splitSignedFeed(signFeed(body, generateKeyPair().secretKey))->body.size()) << "signed";
        }
    }
}

TEST(update_state, reads_what_it_wrote_and_refuses_what_it_could_not_have_written)
{
    for (const UpdateState& state :
         {UpdateState{true, 1765800000.5, std::string("12"), std::nullopt},
          UpdateState{false, std::nullopt, std::nullopt, std::int64_t{1765800000}},
          UpdateState{false, std::nullopt, std::nullopt, std::nullopt, FailedInstall{"101", "1.0.1", InstallFailure::notSwapped, true}}})
        EXPECT_EQ(parseUpdateState(formatUpdateState(state)), state);
    for (const auto failure : {InstallFailure::notSetAside, InstallFailure::notSwapped, InstallFailure::couldNotStart,
                               InstallFailure::didNotStart, InstallFailure::notPutBack}) {
        const UpdateState state{false, std::nullopt, std::nullopt, std::nullopt, FailedInstall{"101", "1.0.1", failure}};
        EXPECT_EQ(parseUpdateState(formatUpdateState(state)), state) << "every reason is kept";
    }
    // No state: taken as the defaults, it would be written over with them.
    for (const char* text : {"", "[]", "not json", "{\"automaticallyChecks\":true", "{\"automaticallyChecks\":\"yes\"}",
                             "{\"lastCheck\":\"today\"}", "{\"skippedVersion\":12}", "{\"newestFeedPublished\":\"2025\"}",
                             "{\"newestFeedPublished\":1.5}", "{\"failedInstall\":\"1.0.1\"}"})
        EXPECT_EQ(parseUpdateState(text), std::nullopt) << text;
    // A state: values of the right type that cannot be used read as absent, unknown keys are
    // ignored, and null is what is written for an absent value.
    const struct {
        const char* text;
        UpdateState state;
    } states[] = {
        {"{}", UpdateState{}},
        {"{\"lastCheck\":-5,\"newestFeedPublished\":-1,\"skippedVersion\":\"\"}", UpdateState{}},
        {"{\"automaticallyChecks\":true,\"lastCheck\":null,\"later\":[1]}", UpdateState{true, std::nullopt, std::nullopt}},
        // A record of a failed install that cannot be used only said why; it reads as none.
        {"{\"failedInstall\":{\"version\":\"101\",\"shortVersion\":\"1.0.1\",\"reason\":\"solarFlare\",\"told\":false}}", UpdateState{}},
        {"{\"failedInstall\":{\"version\":\"\",\"shortVersion\":\"1.0.1\",\"reason\":\"notSwapped\",\"told\":false}}", UpdateState{}},
    };
    for (const auto& c : states)
        EXPECT_EQ(parseUpdateState(c.text), c.state) << c.text;
}

TEST(update_state, only_a_missing_file_reads_as_the_defaults)
{
    testing::TemporaryFolder home;
    PosixFileSystem real(home.path());
    testing::FaultInjectingFileSystem files(real);
    const std::filesystem::path path = home.path() / "data" / "updates.json";
    EXPECT_EQ(readUpdateState(files, path), UpdateState{}) << "no file yet";
    ASSERT_TRUE(writeUpdateState(files, path, UpdateState{true, 1.0, std::nullopt}));
    for (const int error : {EACCES, EIO, EMFILE}) {
        files.failReads(error, path);
        EXPECT_EQ(readUpdateState(files, path), std::nullopt) << "the disk refused: " << error;
        files.heal();
    }
    EXPECT_EQ(readUpdateState(files, path), (UpdateState{true, 1.0, std::nullopt}));
    testing::writeFile(path, std::string(128 * 1024, ' '));
    EXPECT_EQ(readUpdateState(files, path), std::nullopt) << "larger than any state";
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(readUpdateState(files, path), std::nullopt) << "a folder in its place";
}

TEST(update_state, a_failed_install_is_noted_only_in_a_file_that_reads)
{
    testing::TemporaryFolder home;
    PosixFileSystem real(home.path());
    testing::FaultInjectingFileSystem files(real);
    const std::filesystem::path path = home.path() / "data" / "updates.json";
    const FailedInstall failed{"101", "1.0.1", InstallFailure::didNotStart};
    ASSERT_TRUE(recordFailedInstall(files, path, failed)) << "no file yet";
    EXPECT_EQ(readUpdateState(files, path), (UpdateState{false, std::nullopt, std::nullopt, std::nullopt, failed}));

    const UpdateState kept{true, 1.0, std::string("99"), std::int64_t{1765800000}};
    ASSERT_TRUE(writeUpdateState(files, path, kept));
    ASSERT_TRUE(recordFailedInstall(files, path, failed));
    UpdateState expected = kept;
    expected.failedInstall = failed;
    EXPECT_EQ(readUpdateState(files, path), expected) << "the rest of the state stays";

    testing::writeFile(path, "{\"newestFeedPublished\": ");
    EXPECT_FALSE(recordFailedInstall(files, path, failed));
    EXPECT_EQ(testing::readFile(path), "{\"newestFeedPublished\": ") << "a file that does not read is not written over";
}

TEST(update_state, a_failed_write_leaves_the_previous_file)
{
    testing::TemporaryFolder home;
    PosixFileSystem real(home.path());
    testing::FaultInjectingFileSystem files(real);
    const std::filesystem::path path = home.path() / "data" / "updates.json";
    ASSERT_TRUE(writeUpdateState(files, path, UpdateState{true, 1.0, std::nullopt}));
    const std::string before = testing::readFile(path);
    using Fault = testing::FaultInjectingFileSystem::Fault;
    for (const Fault fault : {Fault::createFolders, Fault::write, Fault::fsync, Fault::rename, Fault::diskFull, Fault::readOnly}) {
        files.fail(fault);
        EXPECT_FALSE(writeUpdateState(files, path, UpdateState{false, 2.0, std::string("9")})) << static_cast<int>(fault);
        EXPECT_EQ(testing::readFile(path), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1) << "nothing left beside it";
        files.heal();
    }
    EXPECT_EQ(readUpdateState(files, path), (UpdateState{true, 1.0, std::nullopt}));
}

}  // namespace
}  // namespace lilanbao::updates
