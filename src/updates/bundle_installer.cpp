#include "updates/bundle_installer.h"

#include "updates/bundle_archive.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace lilanbao::updates {
namespace {

std::filesystem::path sibling(const std::filesystem::path& bundle, const char* suffix)
{
    return bundle.parent_path() / ("." + bundle.filename().string() + suffix);
}

bool exchange(const std::filesystem::path& a, const std::filesystem::path& b)
{
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

void removeQuietly(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

}  // namespace

BundleInstaller::BundleInstaller(std::shared_ptr<const Bundles> bundles, std::filesystem::path bundle)
    : bundles_(bundles)
    , bundle_(std::move(bundle))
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

std::optional<std::string> BundleInstaller::stage(std::string_view archive, const std::string& expectedVersion) const
{
    discardStaged();
    if (auto problem = extractArchive(archive, stagingFolder())) {
        discardStaged();
        return problem;
    }
    const auto staged = bundles_->open(stagingFolder());
    std::optional<std::string> problem;
    if (!staged)
        problem = "the update holds no bundle";
    else if (staged->infoText("CFBundleVersion") != expectedVersion)
        problem = "the update's bundle is not the version the feed announced";
    else if (const auto name = staged->infoText("CFBundleExecutable");
             !name || name->find('/') != std::string::npos || !staged->executableURL)
        problem = "the update's bundle has no executable";
    else if (::access(staged->executableURL->c_str(), X_OK) != 0)
        problem = "the update's executable cannot be run";
    if (problem)
        discardStaged();
    return problem;
}

void BundleInstaller::discardStaged() const
{
    removeQuietly(stagingFolder());
}

bool BundleInstaller::hasStaged() const
{
    std::error_code error;
    return std::filesystem::is_directory(stagingFolder(), error);
}

pid_t BundleInstaller::launch(const std::vector<std::string>& arguments) const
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
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: the new program outlives this one and its terminal's signals.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int status = posix_spawn(&pid, executable.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return status == 0 ? pid : 0;
}

BundleInstaller::Outcome BundleInstaller::installAndRelaunch(const std::vector<std::string>& arguments, double startSeconds) const
{
    Outcome outcome;
    removeQuietly(previousFolder());
    if (!hasStaged() || !exchange(stagingFolder(), bundle_)) {
        outcome.error = "the staged bundle could not be swapped in";
        discardStaged();
        outcome.relaunched = launch(arguments);
        return outcome;
    }
    // The old bundle now sits in the staging folder; keep it as the previous one.
    if (::rename(stagingFolder().c_str(), previousFolder().c_str()) != 0) {
        [[maybe_unused]] const bool restored = exchange(stagingFolder(), bundle_);
        discardStaged();
        outcome.error = "the old bundle could not be kept aside";
        outcome.relaunched = launch(arguments);
        return outcome;
    }

    const pid_t child = launch(arguments);
    bool confirmed = false;
    if (child > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(startSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            if (!std::filesystem::exists(previousFolder(), error)) {
                confirmed = true;
                break;
            }
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) {
                // Ended: a program that confirmed and then quit at once still counts as started.
                confirmed = !std::filesystem::exists(previousFolder(), error);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (confirmed) {
        outcome.installed = true;
        outcome.relaunched = child;
        return outcome;
    }
    if (child > 0 && ::waitpid(child, nullptr, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    outcome.error = child > 0 ? "the new version did not start" : "the new version could not be started";
    if (exchange(previousFolder(), bundle_))
        removeQuietly(previousFolder());
    outcome.relaunched = launch(arguments);
    return outcome;
}

void BundleInstaller::confirmStarted(const std::filesystem::path& bundle)
{
    removeQuietly(sibling(bundle, ".previous"));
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
