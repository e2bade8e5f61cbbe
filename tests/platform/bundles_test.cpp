#include "platform/posix/posix_bundles.h"

#include "plist/plist_codec.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lilanbao {
namespace {

using testing::writeFile;

TEST(bundles, reads_xml_and_binary_information_files)
{
    testing::TemporaryFolder folder;
    const auto xmlApp = folder.path() / "Xml.app";
    writeFile(xmlApp / "Contents" / "Info.plist",
              R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.xml</string>
<key>CFBundleDisplayName</key><string>示例</string>
<key>CFBundleExecutable</key><string>Xml</string>
<key>LSBackgroundOnly</key><false/>
<key>Nested</key><dict><key>a</key><string>b</string></dict>
</dict></plist>)");
    writeFile(xmlApp / "Contents" / "MacOS" / "Xml", "#!/bin/sh\n");

    const auto bundle = PosixBundles().open(xmlApp);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->identifier, "com.example.xml");
    EXPECT_EQ(bundle->infoText("CFBundleDisplayName"), "示例");
    EXPECT_EQ(bundle->infoBoolean("LSBackgroundOnly"), false);
    EXPECT_FALSE(bundle->infoText("Nested"));
    EXPECT_EQ(bundle->executableURL, xmlApp / "Contents" / "MacOS" / "Xml");

    const auto binaryApp = folder.path() / "Binary.app";
    const auto encoded = encodeBinaryPlist(PlistValue::dictionary({
        {"CFBundleIdentifier", PlistValue::string("com.example.binary")},
        {"CFBundleExecutable", PlistValue::string("Missing")},
        {"LSBackgroundOnly", PlistValue::boolean(true)},
    }));
    const auto& bytes = std::get<std::vector<std::uint8_t>>(encoded);
    writeFile(binaryApp / "Contents" / "Info.plist", std::string(bytes.begin(), bytes.end()));
    const auto binary = PosixBundles().open(binaryApp);
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->identifier, "com.example.binary");
    EXPECT_EQ(binary->infoBoolean("LSBackgroundOnly"), true);
    EXPECT_FALSE(binary->executableURL) << "the named executable does not exist";
}

TEST(bundles, folders_without_a_readable_information_file_are_no_bundles)
{
    testing::TemporaryFolder folder;
    EXPECT_FALSE(PosixBundles().open(folder.path() / "Missing.app"));
    writeFile(folder.path() / "Broken.app" / "Contents" / "Info.plist", "not a plist");
    EXPECT_FALSE(PosixBundles().open(folder.path() / "Broken.app"));
    writeFile(folder.path() / "Array.app" / "Contents" / "Info.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
    EXPECT_FALSE(PosixBundles().open(folder.path() / "Array.app"));
}

TEST(bundles, an_information_file_is_read_only_within_a_bound)
{
    testing::TemporaryFolder folder;
    // Valid, but padded beyond any real information file with a comment.
    writeFile(folder.path() / "Huge.app" / "Contents" / "Info.plist",
              "<?xml version=\"1.0\"?><!--" + std::string(std::size_t{5} << 20, 'x')
                  + "--><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.huge</string></dict></plist>");
    EXPECT_FALSE(PosixBundles().open(folder.path() / "Huge.app"));

    // A pipe in its place would block a plain read for ever.
    std::filesystem::create_directories(folder.path() / "Pipe.app" / "Contents");
    ASSERT_EQ(::mkfifo((folder.path() / "Pipe.app" / "Contents" / "Info.plist").c_str(), 0600), 0);
    EXPECT_FALSE(PosixBundles().open(folder.path() / "Pipe.app"));
}

}  // namespace
}  // namespace lilanbao
