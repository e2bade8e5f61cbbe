/*
 * Opens application bundles from disk and keeps the scalar entries of their Info.plist files in
 * memory, so an unchanged file is not parsed again while its entry is kept. open() takes the
 * entries from info() and derives the identifier and executable from them. info() compares a
 * file's stamp with the kept one under the mutex, reads and decodes without the lock, then locks
 * again to store the result.
 */
#include "platform/posix/posix_bundles.h"

#include "platform/posix/posix_file_system.h"
#include "plist/plist_codec.h"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace lilanbao {
namespace {

// A real information file is a few kilobytes; a bundle the user drops in is outside input.
constexpr std::size_t maximumInfoBytes = std::size_t{4} << 20;

std::int64_t nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Absent when the bytes do not decode or the root is not a dictionary. A value of another kind, or
// an integer marked unsigned, is skipped without failing the rest.
std::optional<std::map<std::string, BundleInfoValue>> scalarEntries(const std::string& bytes)
{
    auto decoded = decodePlist(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    const auto* root = std::get_if<PlistValue>(&decoded);
    if (!root || !root->asDictionary())
        return std::nullopt;
    std::map<std::string, BundleInfoValue> info;
    for (const PlistEntry& entry : root->asDictionary()->entries()) {
        const PlistValue& value = entry.value;
        if (const auto* text = value.asString())
            info.emplace(entry.key, *text);
        else if (const auto* flag = value.asBoolean())
            info.emplace(entry.key, *flag);
        else if (const auto* integer = value.asInteger(); integer && !integer->isUnsigned)
            info.emplace(entry.key, integer->signedValue());
        else if (const auto* real = value.asReal())
            info.emplace(entry.key, *real);
    }
    return info;
}

}  // namespace

PosixBundles::PosixBundles()
    : PosixBundles(readRegularFile)
{
}

PosixBundles::PosixBundles(ReadFile readFile)
    : readFile_(std::move(readFile))
{
}

std::optional<std::map<std::string, BundleInfoValue>> PosixBundles::info(const std::filesystem::path& path) const
{
    // The stamp is taken before the read: a file that changes in between is kept with the older
    // stamp and so read again next time, never kept as current while it is not.
    struct stat status {};
    const bool regular = ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    // Size and modification time can both survive a rewrite; the inode and change time also tell a
    // replaced or touched file apart.
    const Stamp stamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                      static_cast<std::int64_t>(status.st_size), nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
    {
        const std::lock_guard lock(mutex_);
        const auto found = kept_.find(path);
        // A hit may hold no entries: a file that was read but did not decode is remembered too,
        // and is not read again until its stamp changes.
        if (found != kept_.end() && regular && found->second.stamp == stamp) {
            found->second.lastUse = ++uses_;
            return found->second.info;
        }
        if (found != kept_.end())
            kept_.erase(found);
    }
    if (!regular)
        return std::nullopt;

    // With the lock released, two threads may read the same path at once; the later store replaces
    // the earlier.
    const auto read = readFile_(path, maximumInfoBytes);
    const auto* bytes = std::get_if<std::string>(&read);
    // A refused read may succeed next time, so only what was read is kept.
    if (!bytes)
        return std::nullopt;
    auto entries = scalarEntries(*bytes);

    const std::lock_guard lock(mutex_);
    kept_.insert_or_assign(path, Kept{stamp, entries, ++uses_});
    // Each call adds at most one entry, so dropping the least recently used one restores the
    // limit.
    if (kept_.size() > cachedInfoFiles) {
        const auto oldest = std::min_element(
            kept_.begin(), kept_.end(), [](const auto& left, const auto& right) { return left.second.lastUse < right.second.lastUse; });
        kept_.erase(oldest);
    }
    return entries;
}

std::optional<Bundle> PosixBundles::open(const std::filesystem::path& url) const
{
    auto entries = info(url / "Contents" / "Info.plist");
    if (!entries)
        return std::nullopt;

    Bundle bundle;
    bundle.url = url;
    // Must come before the infoText() calls, which look in bundle.info.
    bundle.info = std::move(*entries);
    bundle.identifier = bundle.infoText("CFBundleIdentifier");
    if (const auto executable = bundle.infoText("CFBundleExecutable"); executable && !executable->empty()) {
        const auto path = url / "Contents" / "MacOS" / *executable;
        std::error_code error;
        // The error_code overload returns false on failure instead of throwing, so the bundle
        // still opens, without an executable.
        if (std::filesystem::is_regular_file(path, error)) {
            bundle.executableURL = path;
            bundle.executableRunnable = ::access(path.c_str(), X_OK) == 0;
        }
    }
    return bundle;
}

}  // namespace lilanbao
