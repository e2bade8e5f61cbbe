// Update archives: what may be extracted, and that a refused archive writes nothing.
#include "support/temporary_folder.h"
#include "support/update_site.h"
#include "updates/bundle_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace lilanbao::updates {
namespace {

using testing::tarOf;
using Entry = testing::TarEntry;

// A valid bundle that the other tests extend or cut. The framework's parent folders have no
// entries of their own, so extraction has to create them. Both links point downwards or sideways
// without "..", which is the form that is accepted.
const std::vector<Entry> bundle = {
    {"Contents", AE_IFDIR, ""},
    {"Contents/Info.plist", AE_IFREG, "<plist/>"},
    {"Contents/MacOS", AE_IFDIR, ""},
    {"Contents/MacOS/lilanbao", AE_IFREG, "#!/bin/sh\n"},
    {"Contents/Frameworks/Kit.framework/Versions/A/Kit", AE_IFREG, "kit"},
    {"Contents/Frameworks/Kit.framework/Versions/Current", AE_IFLNK, "A"},
    {"Contents/Frameworks/Kit.framework/Kit", AE_IFLNK, "Versions/Current/Kit"},
};

TEST(bundle_archive, a_bundle_extracts_with_its_links)
{
    // Plain and gzip-compressed tars must give the same result through the same call.
    for (const bool gzip : {false, true}) {
        testing::TemporaryFolder folder;
        const auto target = folder.path() / "staged";
        ASSERT_EQ(extractArchive(tarOf(bundle, gzip), target), std::nullopt);
        // Kit leads to Versions/Current/Kit, and Current leads to A, so the bytes come from
        // Versions/A/Kit. A wrong target in either link would break this read.
        EXPECT_EQ(testing::readFile(target / "Contents/Frameworks/Kit.framework/Kit"), "kit") << "through its links";
        EXPECT_EQ(std::filesystem::read_symlink(target / "Contents/Frameworks/Kit.framework/Versions/Current"), "A");
    }
}

TEST(bundle_archive, the_publishing_archive_round_trips_a_bundle_with_its_modes)
{
    testing::TemporaryFolder folder;
    testing::writeBundle(folder.path() / "A.app", "1.0.1", "2", "https://x/appcast.xml", "key");
    // Adds a link, so the round trip covers folders, files and links.
    std::filesystem::create_symlink("Info.plist", folder.path() / "A.app/Contents/Link.plist");
    const auto archive = archiveBundle(folder.path() / "A.app");
    ASSERT_TRUE(archive);
    ASSERT_EQ(extractArchive(*archive, folder.path() / "B.app"), std::nullopt);
    // A snapshot holds bytes and link targets but no modes, so the executable bit is checked
    // separately below.
    EXPECT_EQ(testing::treeSnapshot(folder.path() / "A.app"), testing::treeSnapshot(folder.path() / "B.app"));
    struct stat info {};
    ASSERT_EQ(::stat((folder.path() / "B.app/Contents/MacOS/lilanbao").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR) << "the executable stays executable";
}

TEST(bundle_archive, entries_that_could_escape_are_refused_before_anything_is_written)
{
    const struct {
        const char* name;
        std::vector<Entry> extra;
    } cases[] = {
        {"absolute path", {{"/tmp/lilanbao-escape", AE_IFREG, "x"}}},
        {"parent component", {{"Contents/../../escape", AE_IFREG, "x"}}},
        {"a bare ..", {{"..", AE_IFDIR, ""}}},
        {"link to an absolute path", {{"Contents/Outside", AE_IFLNK, "/etc"}}},
        {"link climbing out", {{"Contents/Outside", AE_IFLNK, "../../.."}}},
        {"link climbing inside (refused too)", {{"Contents/Up", AE_IFLNK, "../Contents"}}},
        {"a file below a link", {{"Contents/Here", AE_IFLNK, "MacOS"}, {"Contents/Here/evil", AE_IFREG, "x"}}},
        {"hard link", {{"Contents/Hard", AE_IFREG, "Contents/Info.plist", true, false}}},
        {"a pipe", {{"Contents/pipe", AE_IFIFO, ""}}},
        {"a device", {{"Contents/disk", AE_IFCHR, ""}}},
        {"written twice", {{"Contents/Info.plist", AE_IFREG, "again"}}},
    };
    // The bad entries come after a complete valid bundle. An extractor that checked entries while
    // writing them would already have written the good ones, and the check that `target` does not
    // exist would catch it.
    for (const auto& c : cases) {
        std::vector<Entry> entries = bundle;
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        const std::string archive = tarOf(entries);
        // The check alone and the extraction must both refuse, since either can be called without
        // the other.
        EXPECT_TRUE(archiveProblem(archive)) << c.name;
        testing::TemporaryFolder folder;
        const auto target = folder.path() / "staged";
        EXPECT_TRUE(extractArchive(archive, target)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(target)) << c.name << ": nothing was written";
    }
    // The absolute path is the one case with a fixed place outside the temporary folder, so it is
    // looked up there.
    EXPECT_FALSE(std::filesystem::exists("/tmp/lilanbao-escape"));
}

TEST(bundle_archive, damaged_archives_are_refused)
{
    // Cut inside an entry; a cut between entries reads as a shorter archive, which the signature
    // over the whole download already refuses.
    const std::string good = tarOf(bundle);
    // Tar is made of 512-byte records, so half of the size is a multiple of 256 and the extra 100
    // bytes keep the cut off a record boundary.
    for (const std::string& bytes : {std::string(), std::string("not an archive at all"), good.substr(0, good.size() / 2 + 100)})
        EXPECT_TRUE(archiveProblem(bytes)) << bytes.size() << " bytes";
}

}  // namespace
}  // namespace lilanbao::updates
