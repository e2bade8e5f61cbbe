/*
 * Packs an application bundle into a tar archive in memory and unpacks such an archive into a new
 * folder. Every read goes through walk, which checks each entry's path, type and size before
 * handing it to a visitor. Extraction runs walk twice: once with a visitor that does nothing, so
 * that a refused archive leaves no trace on disk, and once to write the entries. Problems come
 * back as text, and an absent value means success, except in archiveBundle, which returns the
 * archive itself and reports through its error argument.
 */
#include "updates/bundle_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace lilanbao::updates {
namespace {

struct ReaderDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;

// The reader does not copy the bytes, so they must outlive it. Only tar is enabled, plain or
// compressed with gzip; other formats fail when they are read.
Reader openReader(std::string_view bytes)
{
    Reader reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        return nullptr;
    return reader;
}

// The path's components, or empty when one of them is not a plain name.
std::vector<std::string> plainComponents(std::string_view path)
{
    // "Contents/MacOS/" gives Contents and MacOS, while "/a", "a//b", "./a" and "a/../b" give
    // nothing. The whole path is refused rather than tidied up, so two spellings cannot name one
    // file.
    std::vector<std::string> parts;
    if (path.empty() || path.front() == '/')
        return {};
    while (!path.empty() && path.back() == '/')  // folders may be written "Contents/"
        path.remove_suffix(1);
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return {};
        parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

// The first `count` parts with slashes between them: a, b, c with a count of 2 gives "a/b".
std::string joined(const std::vector<std::string>& parts, std::size_t count)
{
    std::string path;
    for (std::size_t i = 0; i < count; ++i)
        path += (i ? "/" : "") + parts[i];
    return path;
}

// Refuses absolute targets and any ".." component, even in "a/../b", which would stay inside. A
// name that merely contains two dots, such as "a..b", passes.
bool safeLinkTarget(std::string_view target)
{
    if (target.empty() || target.front() == '/')
        return false;
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string_view::npos)
            end = target.size();
        if (target.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Walks every entry header; `visit` gets the entry and its checked path and returns a problem.
std::optional<std::string> walk(std::string_view bytes,
                                const std::function<std::optional<std::string>(archive*, archive_entry*, const std::string&)>& visit)
{
    // The reader moves forward only, so each walk opens its own.
    Reader reader = openReader(bytes);
    if (!reader)
        return "the archive cannot be opened";
    std::set<std::string> seen;
    std::set<std::string> links;
    std::size_t entries = 0;
    std::uint64_t total = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // Warnings from libarchive count as damage too, since anything but ARCHIVE_OK ends the
        // walk.
        if (status != ARCHIVE_OK)
            return std::string("the archive is damaged: ") + (archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "");
        // Folders and links count as well as files.
        if (++entries > maximumEntries)
            return "the archive has too many entries";
        const char* rawPath = archive_entry_pathname(entry);
        const std::vector<std::string> parts = plainComponents(rawPath ? rawPath : "");
        if (parts.empty())
            return std::string("an entry's path leaves the bundle: ") + (rawPath ? rawPath : "");
        const std::string path = joined(parts, parts.size());
        // Looks at every proper parent: for "a/b/c" these are "a" and "a/b". An entry below a link
        // would be written wherever the link leads, not at the path that was checked.
        for (std::size_t i = 1; i < parts.size(); ++i)
            if (links.count(joined(parts, i)))
                return "an entry lies below a link: " + path;
        // The path has been rebuilt from its parts, so "Contents/" and "Contents" count as the
        // same entry.
        if (!seen.insert(path).second)
            return "an entry is written twice: " + path;
        const auto type = archive_entry_filetype(entry);
        // Tested before the type, because the type alone need not tell a hard link from a regular
        // file.
        if (archive_entry_hardlink(entry))
            return "the archive holds a hard link: " + path;
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!safeLinkTarget(target ? target : ""))
                return "a link points outside the bundle: " + path;
            links.insert(path);
        } else if (type == AE_IFREG) {
            // This is the size the header declares, added up over all files, so the limit is
            // applied before a file's data is read.
            const auto size = archive_entry_size(entry);
            if (size < 0 || (total += static_cast<std::uint64_t>(size)) > maximumExtractedBytes)
                return "the archive is too large when extracted";
        } else if (type != AE_IFDIR) {
            return "the archive holds an entry that is no file, folder or link: " + path;
        }
        // The visitor may read the entry's data or leave it; the next header call skips what is
        // left.
        if (auto problem = visit(reader.get(), entry, path))
            return problem;
    }
    return std::nullopt;
}

// Copies the data of the reader's current entry into a new file and returns the problem, if there
// is one. After a failure the partly written file stays in place.
std::optional<std::string> writeFile(archive* reader, const std::filesystem::path& target, mode_t mode)
{
    // O_EXCL makes the call fail when anything already exists at the path, a link included, so
    // nothing is overwritten or written through.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return "cannot create " + target.string();
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    std::optional<std::string> problem;
    for (;;) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK) {
            problem = "the archive is damaged inside " + target.filename().string();
            break;
        }
        // Each block is written at its own offset because a sparse entry may skip ranges; these
        // stay holes that read as zeros. A short write counts as a failure.
        if (::pwrite(fd, block, size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) {
            problem = "cannot write " + target.string();
            break;
        }
    }
    // The data must have reached the disk before success is reported, as a full disk or an I/O
    // error may show only now.
    if (!problem && ::fsync(fd) != 0)
        problem = "cannot write " + target.string();
    ::close(fd);
    return problem;
}

}  // namespace

std::optional<std::string> archiveProblem(std::string_view archive)
{
    // The parameter hides libarchive's type of the same name, which is why the visitor's pointers
    // are declared auto.
    return walk(archive, [](auto*, auto*, const std::string&) -> std::optional<std::string> { return std::nullopt; });
}

// The folder must not exist yet, but its parent must. If writing fails part-way, the entries
// already written remain in the folder.
std::optional<std::string> extractArchive(std::string_view bytes, const std::filesystem::path& folder)
{
    if (auto problem = archiveProblem(bytes))
        return problem;
    if (::mkdir(folder.c_str(), 0755) != 0)
        return "cannot create " + folder.string();
    return walk(bytes, [&folder](archive* reader, archive_entry* entry, const std::string& path) -> std::optional<std::string> {
        const std::filesystem::path target = folder / path;
        // Parents come before their contents in our archives, but not necessarily in others.
        std::error_code error;
        // An error is not looked at here, because creating the entry below then fails and reports
        // it.
        std::filesystem::create_directories(target.parent_path(), error);
        // Permissions: the owner's and everyone's read and execute bits, nothing special.
        const auto mode = static_cast<mode_t>((archive_entry_perm(entry) & 0755) | 0600);
        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            // The folder may exist already because an earlier entry below it had its parents
            // created. The owner also gets the execute bit, without which nothing could be put
            // inside.
            if (::mkdir(target.c_str(), mode | 0700) != 0 && errno != EEXIST)
                return "cannot create " + target.string();
            return std::nullopt;
        case AE_IFLNK:
            // The target cannot be null or empty here, since walk has refused such links.
            if (::symlink(archive_entry_symlink(entry), target.c_str()) != 0)
                return "cannot create the link " + target.string();
            return std::nullopt;
        default:
            // Only regular files arrive here; walk has refused the other types.
            return writeFile(reader, target, mode);
        }
    });
}

std::optional<std::string> archiveBundle(const std::filesystem::path& bundle, std::string* error)
{
    const auto fail = [error](std::string why) -> std::optional<std::string> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    std::error_code code;
    std::vector<std::filesystem::path> paths;
    // The iterator lists links to folders but does not enter them, so a link is stored as a link
    // and its contents are not stored twice. An error while advancing ends the loop and is
    // reported below.
    for (auto it = std::filesystem::recursive_directory_iterator(bundle, code);
         !code && it != std::filesystem::recursive_directory_iterator(); it.increment(code))
        paths.push_back(it->path());
    if (code)
        return fail("cannot list " + bundle.string());
    // Directory order is arbitrary. Sorting gives the same order for the same tree and puts each
    // folder before its contents.
    std::sort(paths.begin(), paths.end());

    // Must be declared before the writer: freeing a writer that is still open, as on an early
    // return, can flush into this string.
    std::string output;
    struct WriterDeleter {
        void operator()(archive* writer) const { archive_write_free(writer); }
    };
    std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
    archive_write_set_format_pax_restricted(writer.get());
    // Keeps the last block from being padded to the full block size.
    archive_write_set_bytes_in_last_block(writer.get(), 1);
    const auto append = [](archive*, void* context, const void* data, std::size_t size) -> la_ssize_t {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
    };
    if (archive_write_open2(writer.get(), &output, nullptr, append, nullptr, nullptr) != ARCHIVE_OK)
        return fail("cannot start the archive");
    for (const auto& path : paths) {
        // Lexically: relative() would resolve links and name their targets instead.
        const std::string relative = path.lexically_relative(bundle).generic_string();
        // lstat describes a link itself, where stat would describe the file it points to.
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return fail("cannot read " + path.string());
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), relative.c_str());
        // Special bits and write access for group and others are dropped, matching what extraction
        // would grant.
        archive_entry_set_perm(entry.get(), info.st_mode & 0755);
        archive_entry_set_mtime(entry.get(), info.st_mtime, 0);
        std::string contents;
        if (S_ISDIR(info.st_mode)) {
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
        } else if (S_ISLNK(info.st_mode)) {
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink_utf8(entry.get(), std::filesystem::read_symlink(path, code).c_str());
        } else if (S_ISREG(info.st_mode)) {
            std::ifstream stream(path, std::ios::binary);
            contents.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
            // A file that could not be opened has its fail bit set without the end-of-file bit,
            // and is caught here.
            if (!stream.good() && !stream.eof())
                return fail("cannot read " + path.string());
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // The size comes from the bytes actually read, so header and data agree even if the
            // file changed after lstat.
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(contents.size()));
        } else {
            return fail("not a file, folder or link: " + path.string());
        }
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK
            || (!contents.empty() && archive_write_data(writer.get(), contents.data(), contents.size()) < 0))
            return fail("cannot add " + relative + " to the archive");
    }
    // Closing writes the end of the archive into the output. It has to happen before the return,
    // which would otherwise hand over a string without that end.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return fail("cannot finish the archive");
    return output;
}

}  // namespace lilanbao::updates
