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

std::string run(const std::vector<std::string>& arguments, int* status = nullptr)
{
    lilanbao::testing::ChildProcess tool(LILANBAO_PUBLISH_TOOL, arguments, {});
    const int exit = tool.wait();
    if (status)
        *status = exit;
    return tool.standardOutput() + tool.standardError();
}

TEST(publish_tool, publishes_releases_into_a_feed_the_updater_accepts)
{
    lilanbao::testing::TemporaryFolder folder;
    const auto key = folder.path() / "release.key";
    int status = 0;
    std::string publicKey = run({"keygen", key.string()}, &status);
    ASSERT_EQ(status, 0) << publicKey;
    publicKey.erase(publicKey.find_last_not_of('\n') + 1);
    const auto decoded = decodeBase64(publicKey);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), publicKeyBytes);
    EXPECT_EQ(std::filesystem::status(key).permissions() & std::filesystem::perms::others_all, std::filesystem::perms::none);
    run({"keygen", key.string()}, &status);
    EXPECT_NE(status, 0) << "a key is never overwritten";

    const auto site = folder.path() / "site";
    std::filesystem::create_directories(site);
    lilanbao::testing::writeFile(folder.path() / "notes.txt", "新功能");
    for (const auto& [shortVersion, version] : {std::pair{"1.0.1", "101"}, std::pair{"1.0.2", "102"}}) {
        const auto bundle = folder.path() / shortVersion / "理栏宝.app";
        lilanbao::testing::writeBundle(bundle, shortVersion, version, "https://updates.example/appcast.xml", publicKey);
        const std::string output = run({"release", key.string(), bundle.string(), "https://updates.example/", site.string(), "--notes",
                                        (folder.path() / "notes.txt").string(), "--minimum-system", "13.0"},
                                       &status);
        ASSERT_EQ(status, 0) << output;
    }
    const auto signedFeed = splitSignedFeed(lilanbao::testing::readFile(site / "appcast.xml"));
    ASSERT_TRUE(signedFeed);
    EXPECT_TRUE(verifySignature(signedFeed->body, *decodeBase64(signedFeed->signature), *decoded));
    const auto items = readAppcast(signedFeed->body);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u) << "the earlier release stays in the feed";
    const AppcastItem& newest = items->front();
    EXPECT_EQ(newest.version, "102");
    EXPECT_EQ(newest.releaseNotes, "新功能");
    EXPECT_EQ(newest.minimumSystemVersion, "13.0");
    const std::string archive =
        lilanbao::testing::readFile(site / newest.archiveURL.substr(std::string("https://updates.example/").size()));
    EXPECT_EQ(archive.size(), newest.archiveLength);
    EXPECT_TRUE(verifySignature(archive, *decodeBase64(newest.archiveSignature), *decoded));
    ASSERT_EQ(extractArchive(archive, folder.path() / "extracted.app"), std::nullopt);
    EXPECT_EQ(PosixBundles().open(folder.path() / "extracted.app")->infoText("CFBundleVersion"), "102");

    run({"release", key.string(), (folder.path() / "1.0.2" / "理栏宝.app").string(), "http://updates.example/", site.string()}, &status);
    EXPECT_NE(status, 0) << "downloads are https only";
}

}  // namespace
}  // namespace lilanbao::updates
