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

struct Entry {
    std::string path;
    unsigned type = AE_IFREG;
    std::string contents;  // a file's bytes, or a link's target
    bool hardLink = false;
};

// A tar written entry by entry, so that entries a careful tool would never write can be made.
std::string tarOf(const std::vector<Entry>& entries, bool gzip = false)
{
    std::string output;
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    if (gzip)
        archive_write_add_filter_gzip(writer);
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open2(
        writer, &output, nullptr,
        [](archive*, void* context, const void* data, std::size_t size) -> la_ssize_t {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
            return static_cast<la_ssize_t>(size);
        },
        nullptr, nullptr);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : 0644);
        if (e.hardLink)
            archive_entry_set_hardlink(entry, e.contents.c_str());
        else if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.contents.c_str());
        else if (e.type == AE_IFREG)
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.contents.size()));
        archive_write_header(writer, entry);
        if (e.type == AE_IFREG && !e.hardLink)
            archive_write_data(writer, e.contents.data(), e.contents.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return output;
}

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
    for (const bool gzip : {false, true}) {
        testing::TemporaryFolder folder;
        const auto target = folder.path() / "staged";
        ASSERT_EQ(extractArchive(tarOf(bundle, gzip), target), std::nullopt);
        EXPECT_EQ(testing::readFile(target / "Contents/Frameworks/Kit.framework/Kit"), "kit") << "through its links";
        EXPECT_EQ(std::filesystem::read_symlink(target / "Contents/Frameworks/Kit.framework/Versions/Current"), "A");
    }
}

TEST(bundle_archive, the_publishing_archive_round_trips_a_bundle_with_its_modes)
{
    testing::TemporaryFolder folder;
    testing::writeBundle(folder.path() / "A.app", "1.0.1", "2", "https://x/appcast.xml", "key");
    std::filesystem::create_symlink("Info.plist", folder.path() / "A.app/Contents/Link.plist");
    const auto archive = archiveBundle(folder.path() / "A.app");
    ASSERT_TRUE(archive);
    ASSERT_EQ(extractArchive(*archive, folder.path() / "B.app"), std::nullopt);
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
        {"hard link", {{"Contents/Hard", AE_IFREG, "Contents/Info.plist", true}}},
        {"a pipe", {{"Contents/pipe", AE_IFIFO, ""}}},
        {"a device", {{"Contents/disk", AE_IFCHR, ""}}},
        {"written twice", {{"Contents/Info.plist", AE_IFREG, "again"}}},
    };
    for (const auto& c : cases) {
        std::vector<Entry> entries = bundle;
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        const std::string archive = tarOf(entries);
        EXPECT_TRUE(archiveProblem(archive)) << c.name;
        testing::TemporaryFolder folder;
        const auto target = folder.path() / "staged";
        EXPECT_TRUE(extractArchive(archive, target)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(target)) << c.name << ": nothing was written";
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/lilanbao-escape"));
}

TEST(bundle_archive, damaged_archives_are_refused)
{
    // Cut inside an entry; a cut between entries reads as a shorter archive, which the signature
    // over the whole download already refuses.
    const std::string good = tarOf(bundle);
    for (const std::string& bytes : {std::string(), std::string("not an archive at all"), good.substr(0, good.size() / 2 + 100)})
        EXPECT_TRUE(archiveProblem(bytes)) << bytes.size() << " bytes";
}

}  // namespace
}  // namespace lilanbao::updates
