// The publishing tool: its key signs a feed and an archive that the updater accepts.
#include "platform/posix/posix_bundles.h"
#include "support/child_process.h"
#include "support/temporary_folder.h"
#include "support/update_site.h"
#include "updates/appcast.h"
#include "updates/bundle_archive.h"
#include "updates/signatures.h"

#include <gtest/gtest.h>

namespace lilanbao::updates {
namespace {

// Runs the publishing tool to its end and returns its standard output followed by its standard
// error, so a failed expectation can print everything the tool said. The exit code goes to status
// unless that is null.
std::string run(const std::vector<std::string>& arguments, int* status = nullptr)
{
    lilanbao::testing::ChildProcess tool(LILANBAO_PUBLISH_TOOL, arguments, {});
    const int exit = tool.wait();
    if (status)
        *status = exit;
    return tool.standardOutput() + tool.standardError();
}

// Follows a release from key to installed bundle: make a key, publish two versions into one site,
// then check feed, signature and archive with the functions the updater side offers.
TEST(publish_tool, publishes_releases_into_a_feed_the_updater_accepts)
{
    lilanbao::testing::TemporaryFolder folder;
    const auto key = folder.path() / "release.key";
    int status = 0;
    std::string publicKey = run({"keygen", key.string()}, &status);
    ASSERT_EQ(status, 0) << publicKey;
    // Strips the line end so that the text can be decoded and written into the bundles. If the
    // output held nothing but line ends, find_last_not_of gives npos, npos + 1 wraps to 0 and the
    // whole string is erased.
    publicKey.erase(publicKey.find_last_not_of('\n') + 1);
    const auto decoded = decodeBase64(publicKey);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), publicKeyBytes);
    // An exact comparison: read and write for the owner, and no permission for group or others.
    EXPECT_EQ(std::filesystem::status(key).permissions(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The same path again. The releases below still sign with the first key, whose public half was
    // kept above.
    run({"keygen", key.string()}, &status);
    EXPECT_NE(status, 0) << "a key is never overwritten";

    const auto site = folder.path() / "site";
    std::filesystem::create_directories(site);
    lilanbao::testing::writeFile(folder.path() / "notes.txt", "新功能");
    std::vector<std::optional<std::int64_t>> published;
    // The order matters: 102 is published into a site that already holds 101, which is what
    // exercises adding to an existing feed.
    for (const auto& [shortVersion, version] : {std::pair{"1.0.1", "101"}, std::pair{"1.0.2", "102"}}) {
        const auto bundle = folder.path() / shortVersion / "理栏宝.app";
        lilanbao::testing::writeBundle(bundle, shortVersion, version, "https://updates.example/appcast.xml", publicKey);
        const std::string output = run({"release", key.string(), bundle.string(), "https://updates.example/", site.string(), "--notes",
                                        (folder.path() / "notes.txt").string(), "--minimum-system", "13.0"},
                                       &status);
        ASSERT_EQ(status, 0) << output;
        // Read after each round, because the next release rewrites the feed and its publication
        // time with it.
        published.push_back(readFeed(splitSignedFeed(lilanbao::testing::readFile(site / "appcast.xml"))->body)->published);
    }
    ASSERT_EQ(published.size(), 2u);
    ASSERT_TRUE(published[0] && published[1]) << "the feed says when it was published, inside the signed bytes";
    EXPECT_LT(*published[0], *published[1]) << "each publication is later than the one before, even within a second";
    const auto signedFeed = splitSignedFeed(lilanbao::testing::readFile(site / "appcast.xml"));
    ASSERT_TRUE(signedFeed);
    // The check uses the public key that keygen printed, so it also proves that the printed half
    // belongs to the secret in the file.
    EXPECT_TRUE(verifySignature(signedFeed->body, *decodeBase64(signedFeed->signature), *decoded));
    const auto feed = readFeed(signedFeed->body);
    ASSERT_TRUE(feed);
    const auto* items = &feed->items;
    ASSERT_EQ(items->size(), 2u) << "the earlier release stays in the feed";
    // The newest release comes first, so front() is 102 although it was published last.
    const AppcastItem& newest = items->front();
    EXPECT_EQ(newest.version, "102");
    EXPECT_EQ(newest.releaseNotes, "新功能");
    EXPECT_EQ(newest.minimumSystemVersion, "13.0");
    const std::string archive =
        lilanbao::testing::readFile(site / newest.archiveURL.substr(std::string("https://updates.example/").size()));
    // The length and signature in the feed are compared with the file that really lies in the site
    // folder, found by cutting the base address off the archive's URL.
    EXPECT_EQ(archive.size(), newest.archiveLength);
    EXPECT_TRUE(verifySignature(archive, *decodeBase64(newest.archiveSignature), *decoded));
    // An empty result means that the archive was extracted; otherwise it holds the error.
    ASSERT_EQ(extractArchive(archive, folder.path() / "extracted.app"), std::nullopt);
    EXPECT_EQ(PosixBundles().open(folder.path() / "extracted.app")->infoText("CFBundleVersion"), "102");

    // Repeats the last release with just the scheme of the base address changed to http, and
    // without the optional arguments.
    run({"release", key.string(), (folder.path() / "1.0.2" / "理栏宝.app").string(), "http://updates.example/", site.string()}, &status);
    EXPECT_NE(status, 0) << "downloads are https only";
}

// A release key made by the tool, and its secret half read back as the tool stores it.
struct ReleaseKey {
    explicit ReleaseKey(const std::filesystem::path& file)
        : path(file)
    {
        // The expectations here cannot be ASSERTs, since those return from the function and a
        // constructor does not allow that. After a failure the constructor goes on.
        int status = 0;
        const std::string output = run({"keygen", path.string()}, &status);
        EXPECT_EQ(status, 0) << output;
        std::string text = lilanbao::testing::readFile(path);
        text.erase(text.find_last_not_of('\n') + 1);
        // Text that does not decode leaves an empty secret, so a test that relies on the key
        // should check its size first.
        secret = decodeBase64(text).value_or("");
    }
    std::filesystem::path path;
    std::string secret;
};

TEST(publish_tool, adds_only_to_a_feed_that_its_own_key_signed)
{
    // Whoever can write the site folder must not get items signed with the release key.
    AppcastItem frozen;
    // A version far above the real ones, so that an item slipped into the feed would outrank the
    // release being published.
    frozen.title = "理栏宝 999";
    frozen.version = "999999999";
    frozen.shortVersion = "999";
    frozen.archiveURL = "https://updates.example/frozen.tar";
    frozen.archiveLength = 1;
    frozen.archiveSignature = "c2ln";
    // Copies the remaining fields from frozen; just the two version fields differ.
    AppcastItem earlier = frozen;
    earlier.version = "101";
    earlier.shortVersion = "1.0.1";
    const struct {
        const char* name;
        // A function rather than a finished text, because the key is made anew for each case and
        // the feed has to be signed with that key's secret.
        std::function<std::string(const std::string& secret)> feed;
        bool accepted;
    } cases[] = {
        {"an unsigned feed", [&](const std::string&) { return writeAppcast("理栏宝", {frozen}); }, false},
        {"a feed signed by another key",
         [&](const std::string&) { return signFeed(writeAppcast("理栏宝", {frozen}), generateKeyPair().secretKey); }, false},
        {"a signed feed with an item changed",
         [&](const std::string& secret) {
             std::string text = signFeed(writeAppcast("理栏宝", {earlier}), secret);
             // The change comes after signing, so the signature no longer fits the body. The angle
             // brackets make the search hit the element holding exactly 101 and not the short
             // version 1.0.1; all five characters are replaced, brackets included.
             text.replace(text.find(">101<"), 5, ">999999999<");
             return text;
         },
         false},
        {"a feed of this key", [&](const std::string& secret) { return signFeed(writeAppcast("理栏宝", {earlier}), secret); }, true},
        {"a feed of this key with text after the signature",
         [&](const std::string& secret) { return signFeed(writeAppcast("理栏宝", {earlier}), secret) + "<rss/>"; }, false},
    };
    // Folder, key and site are new for each case, so an archive or feed left by one cannot
    // influence another.
    for (const auto& c : cases) {
        lilanbao::testing::TemporaryFolder folder;
        const ReleaseKey key(folder.path() / "release.key");
        const auto site = folder.path() / "site";
        std::filesystem::create_directories(site);
        const std::string existing = c.feed(key.secret);
        lilanbao::testing::writeFile(site / "appcast.xml", existing);
        const auto bundle = folder.path() / "理栏宝.app";
        lilanbao::testing::writeBundle(bundle, "1.0.2", "102", "https://updates.example/appcast.xml", "k");
        int status = 0;
        const std::string output = run({"release", key.path.string(), bundle.string(), "https://updates.example/", site.string()}, &status);
        if (!c.accepted) {
            EXPECT_NE(status, 0) << c.name;
            // A refusal must leave the site as it was: the old feed byte for byte, and no archive
            // for the new version beside it.
            EXPECT_EQ(lilanbao::testing::readFile(site / "appcast.xml"), existing) << c.name;
            EXPECT_FALSE(std::filesystem::exists(site / "lilanbao-1.0.2-102.tar")) << c.name << ": nothing published";
            continue;
        }
        ASSERT_EQ(status, 0) << c.name << ": " << output;
        const auto signedFeed = splitSignedFeed(lilanbao::testing::readFile(site / "appcast.xml"));
        ASSERT_TRUE(signedFeed) << c.name;
        std::vector<std::string> versions;
        const auto published = readAppcast(signedFeed->body);
        ASSERT_TRUE(published) << c.name;
        for (const AppcastItem& item : *published)
            versions.push_back(item.version);
        // The new release is put in front of the one already there, and the earlier item survives
        // the rewrite.
        EXPECT_EQ(versions, (std::vector<std::string>{"102", "101"})) << c.name;
    }
}

// The temporary name is taken by a link to a foreign file. The tool has to fail rather than follow
// the link, which would put the secret into that file, or remove it.
TEST(publish_tool, keygen_writes_the_secret_only_into_a_new_file_of_its_own)
{
    lilanbao::testing::TemporaryFolder folder;
    const auto key = folder.path() / "release.key";
    const auto elsewhere = folder.path() / "elsewhere.txt";
    lilanbao::testing::writeFile(elsewhere, "someone else's file\n");
    // A link waiting at the name the tool writes through first.
    std::filesystem::create_symlink(elsewhere, folder.path() / "release.key.tmp");
    int status = 0;
    run({"keygen", key.string()}, &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(lilanbao::testing::readFile(elsewhere), "someone else's file\n") << "nothing written through the link";
    EXPECT_FALSE(std::filesystem::exists(key));
    // is_symlink looks at the link itself, whereas exists would follow it to its target.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "release.key.tmp")) << "the link is left alone";
}

}  // namespace
}  // namespace lilanbao::updates

namespace lilanbao::updates {
namespace {

// The key file is read as it was written, a line of Base64 (a line end or spaces after it are
// fine), and nothing else: a longer file, a key of another size or text around the key is
// refused before anything is published.
TEST(publish_tool, reads_a_key_file_as_keygen_wrote_it_and_refuses_anything_else)
{
    lilanbao::testing::TemporaryFolder folder;
    const ReleaseKey key(folder.path() / "release.key");
    // Stops here if the key could not be made or read, since the rows below are built from this
    // secret.
    ASSERT_EQ(key.secret.size(), secretKeyBytes);
    const std::string encoded = encodeBase64(key.secret);
    const auto bundle = folder.path() / "理栏宝.app";
    // The bundle carries the public half that belongs to this key, so key and bundle match in the
    // rows that should publish.
    lilanbao::testing::writeBundle(bundle, "1.0.1", "101", "https://updates.example/appcast.xml",
                                   encodeBase64(publicKeyForSecretKey(key.secret)));
    // The rows vary the content of the key file alone. Trailing spaces are accepted in the second
    // row, so the long one ends in an "x" after its 300 spaces: there is text after the key as
    // well as too much length.
    const struct {
        const char* name;
        std::string file;
        bool published;
    } cases[] = {
        {"as written", encoded + "\n", true},
        {"with CRLF and spaces", encoded + " \r\n", true},
        {"without a line end", encoded, true},
        {"a key of another size", encodeBase64(key.secret.substr(0, 32)) + "\n", false},
        {"text after the key", encoded + "\nsecond line\n", false},
        {"longer than any key file", encoded + std::string(300, ' ') + "x", false},
        {"not Base64", std::string(88, '!') + "\n", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder.path() / "copy.key";
        lilanbao::testing::writeFile(file, c.file);
        // Gives the copy the same permissions that keygen leaves on its file, so that the rows
        // differ in content and not in access.
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // c refers into the array, so the subtraction gives the row's index: "site-0" for the
        // first, "site-1" for the second. A separate site keeps a feed published by an earlier row
        // from being taken for this one's.
        const auto site = folder.path() / (std::string("site-") + std::to_string(&c - cases));
        std::filesystem::create_directories(site);
        int status = 0;
        const std::string output = run({"release", file.string(), bundle.string(), "https://updates.example/", site.string()}, &status);
        EXPECT_EQ(status == 0, c.published) << output;
        EXPECT_EQ(std::filesystem::exists(site / "appcast.xml"), c.published);
        if (!c.published) {
            // Checks the reason too; a run that failed over the bundle or the site would otherwise
            // pass as a refused key.
            EXPECT_NE(output.find("cannot read a secret key"), std::string::npos) << output;
        }
    }
}

}  // namespace
}  // namespace lilanbao::updates
