/*
 * Writes application folders into a temporary place and opens them with PosixBundles, which turns
 * Contents/Info.plist into an identifier, typed values and the path of an existing executable. The
 * first tests cover what is accepted and what is refused: both plist encodings, missing or
 * malformed files, oversized files and pipes. The later ones cover the cache of information files
 * by putting a counting reader between PosixBundles and the disk. There a result alone proves
 * little, so the number of reads is checked along with it.
 */
#include "platform/posix/posix_bundles.h"

#include "platform/posix/posix_file_system.h"
#include "plist/plist_codec.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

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
    // A value of another type reads as absent text; the dictionary is not converted.
    EXPECT_FALSE(bundle->infoText("Nested"));
    EXPECT_EQ(bundle->executableURL, xmlApp / "Contents" / "MacOS" / "Xml");

    const auto binaryApp = folder.path() / "Binary.app";
    const auto encoded = encodeBinaryPlist(PlistValue::dictionary({
        {"CFBundleIdentifier", PlistValue::string("com.example.binary")},
        {"CFBundleExecutable", PlistValue::string("Missing")},
        {"LSBackgroundOnly", PlistValue::boolean(true)},
    }));
    // The encoder returns a variant, and std::get throws if it holds something other than bytes,
    // which fails the test here. The string below is built from a range, so zero bytes in the
    // binary form do not cut it short.
    const auto& bytes = std::get<std::vector<std::uint8_t>>(encoded);
    writeFile(binaryApp / "Contents" / "Info.plist", std::string(bytes.begin(), bytes.end()));
    const auto binary = PosixBundles().open(binaryApp);
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->identifier, "com.example.binary");
    EXPECT_EQ(binary->infoBoolean("LSBackgroundOnly"), true);
    EXPECT_FALSE(binary->executableURL) << "the named executable does not exist";
}

// Three different failures end in the same answer: no folder at all, a file that does not parse,
// and a well-formed plist whose root is an array instead of a dictionary.
TEST(bundles, folders_without_a_readable_information_file_are_no_bundles)
{
    testing::TemporaryFolder folder;
    EXPECT_FALSE(PosixBundles().open(folder.path() / "Missing.app"));
    writeFile(folder.path() / "Broken.app" / "Contents" / "Info.plist", "not a plist");
    EXPECT_FALSE(PosixBundles().open(folder.path() / "Broken.app"));
    writeFile(folder.path() / "Array.app" / "Contents" / "Info.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
    EXPECT_FALSE(PosixBundles().open(folder.path() / "Array.app"));
}

// The padding is 5 * 1,048,576 = 5,242,880 characters inside an XML comment. The identifier after
// it is valid, so only the size can be the reason for the refusal.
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
    // This must succeed before the open is tried: without the pipe the file would merely be
    // missing, and the refusal below would prove nothing. Mode 0600 lets the owner read it, so
    // permissions are not the reason either.
    ASSERT_EQ(::mkfifo((folder.path() / "Pipe.app" / "Contents" / "Info.plist").c_str(), 0600), 0);
    EXPECT_FALSE(PosixBundles().open(folder.path() / "Pipe.app"));
}

// Bundles whose reads of information files are counted.
struct CountingBundles {
    std::size_t reads = 0;
    // The callback holds a pointer to this object, so a copied or moved CountingBundles would go
    // on counting in the old one. The size bound is passed on unchanged, which keeps the limit
    // that PosixBundles asks for.
    PosixBundles bundles{[this](const std::filesystem::path& path, std::size_t maxBytes) {
        ++reads;
        return readRegularFile(path, maxBytes);
    }};
};

// Returns the change time in nanoseconds, so 2 s and 5 ns give 2,000,000,005. The cast comes
// before the multiplication to keep the product in 64 bits. Unlike the modification time, a
// program can't set this one to a chosen value, so it reveals a rewrite whose modification time
// was put back.
std::int64_t changeTime(const std::filesystem::path& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
}

// Identifiers of equal length give files of equal size, which the cache test relies on. The
// executable is always named Run, so whether a bundle has one depends only on Contents/MacOS/Run
// being there.
void writeInfo(const std::filesystem::path& app, const std::string& identifier)
{
    writeFile(app / "Contents" / "Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" + identifier
                  + "</string><key>CFBundleExecutable</key><string>Run</string></dict></plist>");
}

TEST(bundles, an_information_file_is_read_again_only_when_it_changes)
{
    testing::TemporaryFolder folder;
    const auto app = folder.path() / "Cached.app";
    const auto info = app / "Contents" / "Info.plist";
    writeInfo(app, "com.example.aaaa");
    CountingBundles counting;
    ASSERT_EQ(counting.bundles.open(app)->identifier, "com.example.aaaa");
    EXPECT_EQ(counting.bundles.open(app)->identifier, "com.example.aaaa");
    EXPECT_EQ(counting.reads, 1u) << "unchanged: served from the cache";

    using namespace std::chrono_literals;
    // The steps build on each other: each starts from the files and the cache the one before left
    // behind, so their order matters. "nothing changes", for example, needs the step before it to
    // have refreshed the cache.
    const struct {
        const char* name;
        std::function<void()> change;
        std::optional<std::string> identifier;  // absent: no bundle
        std::optional<std::size_t> reads;       // of the information file by the next open, when it matters
        bool executable;
    } steps[] = {
        {"rewritten in place to the same size, its modification time put back",
         [&] {
             const auto modified = std::filesystem::last_write_time(info);
             const std::int64_t changed = changeTime(info);
             writeInfo(app, "com.example.bbbb");
             // Setting the time changes the change time, unless a coarse file system clock has
             // not moved since the first write.
             for (std::filesystem::last_write_time(info, modified); changeTime(info) == changed;
                  std::filesystem::last_write_time(info, modified))
                 std::this_thread::sleep_for(1ms);
         },
         "com.example.bbbb", 1, false},
        {"only its modification time moves", [&] { std::filesystem::last_write_time(info, std::filesystem::last_write_time(info) + 5s); },
         "com.example.bbbb", 1, false},
        {"nothing changes", [] {}, "com.example.bbbb", 0, false},
        {"rewritten in place to another size", [&] { writeInfo(app, "com.example.cccccc"); }, "com.example.cccccc", 1, false},
        {"replaced by a file renamed over it, of the same size and modification time",
         [&] {
             // Taken before the new file is written, so that it can be given the old file's time.
             // "cccccc" and "dddddd" are equally long, so neither size nor modification time tells
             // the two files apart; the rename puts a different file at the same path.
             const auto modified = std::filesystem::last_write_time(info);
             writeInfo(folder.path() / "Other.app", "com.example.dddddd");
             std::filesystem::last_write_time(folder.path() / "Other.app" / "Contents" / "Info.plist", modified);
             std::filesystem::rename(folder.path() / "Other.app" / "Contents" / "Info.plist", info);
         },
         "com.example.dddddd", 1, false},
        {"its executable appears, the information file is untouched", [&] { writeFile(app / "Contents" / "MacOS" / "Run", "#!/bin/sh\n"); },
         "com.example.dddddd", 0, true},
        {"removed", [&] { std::filesystem::remove(info); }, std::nullopt, std::nullopt, false},
        {"written again", [&] { writeInfo(app, "com.example.eeee"); }, "com.example.eeee", 1, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Counted from just before the open, so a step's number covers that open alone. The step
        // where the executable appears expects 0 reads and still a new result: the executable is
        // looked up on each open and not cached with the information file.
        const std::size_t before = counting.reads;
        const auto bundle = counting.bundles.open(app);
        if (step.reads) {
            EXPECT_EQ(counting.reads - before, *step.reads);
        }
        // Stops the test on a mismatch, since later steps build on this one. After the removal
        // both sides are absent and the details are skipped.
        ASSERT_EQ(bundle.has_value(), step.identifier.has_value());
        if (bundle) {
            EXPECT_EQ(bundle->identifier, step.identifier);
            EXPECT_EQ(bundle->executableURL.has_value(), step.executable);
        }
    }
}

// With room for 3, apps 0, 1 and 2 are read and 0 is then served from the cache. App 3 pushes out
// 1, 0 is served again, and 1 has to be read once more: 5 reads, or kept + 2.
TEST(bundles, the_information_files_used_longest_ago_make_room)
{
    testing::TemporaryFolder folder;
    const std::size_t kept = PosixBundles::cachedInfoFiles;
    auto app = [&](std::size_t i) { return folder.path() / ("App" + std::to_string(i) + ".app"); };
    // Runs up to and including `kept`, which makes one more application than the cache holds.
    for (std::size_t i = 0; i <= kept; ++i)
        writeInfo(app(i), "com.example.app" + std::to_string(i));

    CountingBundles counting;
    for (std::size_t i = 0; i < kept; ++i)
        ASSERT_TRUE(counting.bundles.open(app(i)));
    ASSERT_EQ(counting.reads, kept);
    // This hit adds no read but makes app 0 the most recently used. Without it app 0 would be the
    // one to go when the next application is opened.
    EXPECT_EQ(counting.bundles.open(app(0))->identifier, "com.example.app0");
    EXPECT_EQ(counting.reads, kept) << "all kept";

    // One more: app 1, used longest ago now that app 0 was used again, makes room.
    EXPECT_EQ(counting.bundles.open(app(kept))->identifier, "com.example.app" + std::to_string(kept));
    EXPECT_EQ(counting.reads, kept + 1);
    EXPECT_EQ(counting.bundles.open(app(0))->identifier, "com.example.app0");
    EXPECT_EQ(counting.reads, kept + 1) << "app 0 is still kept";
    // This comes last because reading app 1 again pushes out another entry, which would disturb
    // checks made after it.
    EXPECT_EQ(counting.bundles.open(app(1))->identifier, "com.example.app1");
    EXPECT_EQ(counting.reads, kept + 2) << "app 1 is read again";
}

}  // namespace
}  // namespace lilanbao
