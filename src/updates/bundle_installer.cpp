#include "updates/bundle_installer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string_view>
#include <thread>

extern char** environ;

namespace lilanbao::updates {
namespace {

std::filesystem::path sibling(const std::filesystem::path& bundle, const std::string& suffix)
{
    return bundle.parent_path() / ("." + bundle.filename().string() + suffix);
}

// The beginnings of the names of a bundle on its way out and of a start marker. ".discarded"
// alone is the name earlier versions used, and is removed like the others.
constexpr std::string_view discardedSuffix = ".discarded";
constexpr std::string_view markerSuffix = ".started-";

// 16 hex digits: a name no earlier install and no leftover has.
std::string uniqueID()
{
    std::random_device random;
    const std::uint64_t value = (std::uint64_t{random()} << 32) | random();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::filesystem::path freshDiscardedName(const std::filesystem::path& bundle)
{
    return sibling(bundle, std::string(discardedSuffix) + "-" + uniqueID());
}

// Renames `folder` to a name nothing has, in one atomic step, so that a removal cut short leaves
// only a folder under a discarded name, which every later start removes, and never a
// half-removed bundle under a name that means "keep".
void discardFolder(const std::filesystem::path& bundle, const std::filesystem::path& folder, const FolderRemover& remove)
{
    const auto discarded = freshDiscardedName(bundle);
    if (::rename(folder.c_str(), discarded.c_str()) == 0)
        remove(discarded);
}

// Removes every bundle on its way out and every start marker beside `bundle` but `keep`, as far
// as it can; what cannot go stays under its own name.
void removeLeftovers(const std::filesystem::path& bundle, const FolderRemover& remove,
                     const std::optional<std::filesystem::path>& keep = std::nullopt)
{
    const std::string discarded = "." + bundle.filename().string() + std::string(discardedSuffix);
    const std::string marker = "." + bundle.filename().string() + std::string(markerSuffix);
    std::vector<std::filesystem::path> leftovers;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(bundle.parent_path(), error); !error && it != std::filesystem::directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if ((name.starts_with(discarded) || name.starts_with(marker)) && it->path() != keep)
            leftovers.push_back(it->path());
    }
    for (const auto& leftover : leftovers)
        remove(leftover);
}

bool isMarkerOf(const std::filesystem::path& bundle, const std::filesystem::path& marker)
{
    const std::string prefix = "." + bundle.filename().string() + std::string(markerSuffix);
    const std::string name = marker.filename().string();
    return marker.parent_path() == bundle.parent_path() && name.size() > prefix.size() && name.starts_with(prefix);
}

// What a bundle holds, without reading its files: every entry's relative path, kind, size and
// link target. A removal that began inside the bundle shows as a different fingerprint.
std::optional<std::vector<std::string>> fingerprintOf(const std::filesystem::path& bundle)
{
    std::vector<std::string> entries;
    std::error_code error;
    auto it = std::filesystem::recursive_directory_iterator(bundle, error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const auto status = it->symlink_status(error);
        if (error)
            return std::nullopt;
        std::string entry = it->path().lexically_relative(bundle).string() + '\0' + std::to_string(static_cast<int>(status.type()));
        if (status.type() == std::filesystem::file_type::regular)
            entry += '\0' + std::to_string(it->file_size(error));
        else if (status.type() == std::filesystem::file_type::symlink)
            entry += '\0' + std::filesystem::read_symlink(it->path(), error).string();
        if (error)
            return std::nullopt;
        entries.push_back(std::move(entry));
    }
    if (error)
        return std::nullopt;
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace

bool removeFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return !error;
}

bool exchangeEntries(const std::filesystem::path& a, const std::filesystem::path& b)
{
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

BundleInstaller::BundleInstaller(std::shared_ptr<const Bundles> bundles, std::filesystem::path bundle, InstallOperations operations)
    : bundles_(bundles)
    , bundle_(std::move(bundle))
    , operations_(std::move(operations))
{
}

std::filesystem::path BundleInstaller::stagingFolder() const
{
    return sibling(bundle_, ".update");
}

std::filesystem::path BundleInstaller::previousFolder() const
{
    return sibling(bundle_, ".previous");
}

void BundleInstaller::discard(const std::filesystem::path& folder) const
{
    discardFolder(bundle_, folder, operations_.remove);
}

std::optional<std::filesystem::path> BundleInstaller::takeStartMarker()
{
    const char* value = std::getenv(startMarkerVariable);
    if (!value)
        return std::nullopt;
    std::optional<std::filesystem::path> marker;
    if (*value)
        marker = std::filesystem::path(value);
    ::unsetenv(startMarkerVariable);
    return marker;
}

void BundleInstaller::discardStaged() const
{
    operations_.remove(stagingFolder());
}

bool BundleInstaller::hasStaged() const
{
    std::error_code error;
    return std::filesystem::is_directory(stagingFolder(), error);
}

pid_t BundleInstaller::launch(const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& marker) const
{
    const auto opened = bundles_->open(bundle_);
    if (!opened || !opened->executableURL)
        return 0;
    const std::string executable = opened->executableURL->string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // This process's environment, with the marker for the new program (and no other).
    const std::string prefix = std::string(startMarkerVariable) + "=";
    const std::string assignment = marker ? prefix + marker->string() : std::string();
    std::vector<char*> environment;
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::string_view(*entry).rfind(prefix, 0) != 0)
            environment.push_back(*entry);
    if (marker)
        environment.push_back(const_cast<char*>(assignment.c_str()));
    environment.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: the new program outlives this one and its terminal's signals.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int status = posix_spawn(&pid, executable.c_str(), nullptr, &attributes, argv.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    return status == 0 ? pid : 0;
}

// Every name beside the bundle holds a complete bundle or nothing that is kept, at every step, so
// a crash anywhere leaves one complete bundle at the install path: the staged bundle first takes
// the previous bundle's name, so that whatever sits under that name is always the bundle that is
// not installed (the new one before the exchange, the old one after it), and the next start of
// whatever is installed removes it (`confirmStarted`).
BundleInstaller::Outcome BundleInstaller::installAndRelaunch(const std::vector<std::string>& arguments, double startSeconds) const
{
    Outcome outcome;
    if (const auto staged = bundles_->open(stagingFolder())) {
        outcome.version = staged->infoText("CFBundleVersion").value_or("");
        outcome.shortVersion = staged->infoText("CFBundleShortVersionString").value_or(outcome.version);
    }
    // Noted before any program starts again, so that the next start can tell why.
    const auto notInstalled = [&](InstallFailure failure, std::string error) {
        outcome.failure = failure;
        outcome.error = std::move(error);
        if (failureRecorder_)
            failureRecorder_(outcome);
    };
    reached(Step::removeLeftovers);
    discard(previousFolder());
    removeLeftovers(bundle_, operations_.remove);
    const auto installed = fingerprintOf(bundle_);
    reached(Step::stageAsPrevious);
    if (!hasStaged() || ::rename(stagingFolder().c_str(), previousFolder().c_str()) != 0) {
        notInstalled(InstallFailure::notSetAside, "the staged bundle could not be set aside");
        discardStaged();
        outcome.relaunched = launch(arguments);
        return outcome;
    }
    reached(Step::exchange);
    if (!operations_.exchange(previousFolder(), bundle_)) {
        notInstalled(InstallFailure::notSwapped, "the staged bundle could not be swapped in");
        discard(previousFolder());
        outcome.relaunched = launch(arguments);
        return outcome;
    }

    // The new program confirms that it started by creating the marker.
    const auto marker = sibling(bundle_, std::string(markerSuffix) + uniqueID());
    const auto removeMarker = [&marker] {
        std::error_code error;
        std::filesystem::remove(marker, error);
    };
    reached(Step::launchNew);
    const pid_t child = launch(arguments, marker);
    reached(Step::awaitConfirmation);
    bool confirmed = child > 0 && awaitConfirmation(child, marker, startSeconds);
    if (!confirmed && child > 0) {
        reached(Step::stopNew);
        stop(child);
        // Only now can the new program no longer act. It may have confirmed at the last moment,
        // or begun removing the previous bundle (which a program does only once it has started):
        // that bundle is no longer whole, so it cannot come back.
        std::error_code error;
        confirmed = std::filesystem::exists(marker, error) || !std::filesystem::exists(previousFolder(), error)
            || fingerprintOf(previousFolder()) != installed;
        if (confirmed) {
            removeMarker();
            discard(previousFolder());
            outcome.installed = true;
            outcome.error = "the new version was slow to confirm and was started again";
            outcome.relaunched = launch(arguments);
            return outcome;
        }
    }
    removeMarker();
    if (confirmed) {
        outcome.installed = true;
        outcome.relaunched = child;
        return outcome;
    }

    reached(Step::restorePrevious);
    if (!operations_.exchange(previousFolder(), bundle_)) {
        // The new bundle stays installed; the old one is kept aside for the next start to remove.
        notInstalled(InstallFailure::notPutBack, "the new version did not start, and the old version could not be put back");
        outcome.relaunched = launch(arguments);
        return outcome;
    }
    reached(Step::discardReplaced);
    const auto discarded = freshDiscardedName(bundle_);
    if (::rename(previousFolder().c_str(), discarded.c_str()) == 0) {
        reached(Step::removeDiscarded);
        operations_.remove(discarded);
    }
    if (child > 0)
        notInstalled(InstallFailure::didNotStart, "the new version did not start");
    else
        notInstalled(InstallFailure::couldNotStart, "the new version could not be started");
    reached(Step::launchOld);
    outcome.relaunched = launch(arguments);
    return outcome;
}

bool BundleInstaller::awaitConfirmation(pid_t child, const std::filesystem::path& marker, double seconds) const
{
    // A new program of this version creates the marker; the previous bundle gone also counts, as
    // only a started program removes it.
    const auto confirmed = [&] {
        std::error_code error;
        return std::filesystem::exists(marker, error) || !std::filesystem::exists(previousFolder(), error);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (confirmed())
            return true;
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            // Ended: a program that confirmed and then quit at once still counts as started.
            return confirmed();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void BundleInstaller::stop(pid_t child)
{
    if (::waitpid(child, nullptr, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

void BundleInstaller::confirmStarted(const std::filesystem::path& bundle, const std::optional<std::filesystem::path>& marker,
                                     const FolderRemover& remove)
{
    // First of all, as the installer stops a new program that has not confirmed in time. Only a
    // name beside the bundle of the marker's form is created, whatever the environment says.
    if (marker && isMarkerOf(bundle, *marker)) {
        const int fd = ::open(marker->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    // Whatever sits beside the running bundle under these names is not installed: an old bundle
    // kept for a roll-back (the install is finished now), or a staged one never swapped in (an
    // install that did not happen).
    discardFolder(bundle, sibling(bundle, ".previous"), remove);
    discardFolder(bundle, sibling(bundle, ".update"), remove);
    // The installer removes its marker itself once it has seen it.
    removeLeftovers(bundle, remove, marker);
}

std::optional<std::filesystem::path> enclosingBundle(const std::filesystem::path& executable)
{
    const auto macOS = executable.parent_path();
    const auto contents = macOS.parent_path();
    const auto bundle = contents.parent_path();
    if (macOS.filename() != "MacOS" || contents.filename() != "Contents" || bundle.extension() != ".app")
        return std::nullopt;
    return bundle;
}

}  // namespace lilanbao::updates
