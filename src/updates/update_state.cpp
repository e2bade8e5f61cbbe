/*
 * Turns the updater's state into a JSON document and back, and moves that document to and from
 * disk. Reading goes through parseUpdateState, which refuses a document of the wrong shape as a
 * whole but drops a single unusable value. Writing formats the complete state each time, so a
 * caller that wants to change one field has to read the rest first, as recordFailedInstall does.
 * An absent state means unknown content, which is different from the defaults given for a missing
 * file.
 */
#include "updates/update_state.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace lilanbao::updates {
namespace {

constexpr std::size_t maximumStateBytes = 64 * 1024;
constexpr std::size_t maximumVersionBytes = 256;

// The reasons by the names the file keeps them under.
constexpr std::pair<InstallFailure, const char*> failureNames[] = {
    {InstallFailure::notSetAside, "notSetAside"},     {InstallFailure::notSwapped, "notSwapped"},
    {InstallFailure::couldNotStart, "couldNotStart"}, {InstallFailure::didNotStart, "didNotStart"},
    {InstallFailure::notPutBack, "notPutBack"},
};

bool usableVersion(const std::string& version)
{
    return !version.empty() && version.size() <= maximumVersionBytes;
}

// A record that cannot be used (a reason from another version, an empty version) reads as none:
// it only says why an install did not happen.
std::optional<FailedInstall> parseFailedInstall(const nlohmann::json& json)
{
    // A missing key and a value that is not text both come out as absent, so one test below covers
    // both.
    const auto text = [&json](const char* key) {
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
    };
    const auto version = text("version");
    const auto shortVersion = text("shortVersion");
    const auto reason = text("reason");
    const auto told = json.find("told");
    if (!version || !usableVersion(*version) || !shortVersion || !usableVersion(*shortVersion) || !reason || told == json.end()
        || !told->is_boolean())
        return std::nullopt;
    for (const auto& [failure, name] : failureNames)
        if (*reason == name)
            return FailedInstall{*version, *shortVersion, failure, told->get<bool>()};
    return std::nullopt;
}

const char* nameOf(InstallFailure failure)
{
    // Writing and parsing share failureNames, so a new reason needs a row there to survive being
    // saved and read back.
    for (const auto& [each, name] : failureNames)
        if (each == failure)
            return name;
    return "";
}

}  // namespace

std::optional<UpdateState> parseUpdateState(std::string_view text)
{
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and so fails the next test.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    // A known key holds null or what this program writes there; a value of the right type that
    // cannot be used (a negative time, an empty version) reads as absent.
    const auto typed = [&json](const char* key, bool (nlohmann::json::*isType)() const noexcept) {
        const auto it = json.find(key);
        return it == json.end() || it->is_null() || ((*it).*isType)();
    };
    // All known keys are checked before any is used, so one wrong type rejects the document: a
    // lastCheck of "5" in quotes gives no state, while -5 only leaves lastCheck absent. The
    // publication time must be an integer, so 5.0 is refused there though lastCheck would take it.
    if (!typed("automaticallyChecks", &nlohmann::json::is_boolean) || !typed("lastCheck", &nlohmann::json::is_number)
        || !typed("skippedVersion", &nlohmann::json::is_string) || !typed("newestFeedPublished", &nlohmann::json::is_number_integer)
        || !typed("failedInstall", &nlohmann::json::is_object))
        return std::nullopt;
    UpdateState state;
    if (const auto it = json.find("automaticallyChecks"); it != json.end() && it->is_boolean())
        state.automaticallyChecks = it->get<bool>();
    if (const auto it = json.find("lastCheck"); it != json.end() && it->is_number()) {
        const double seconds = it->get<double>();
        if (std::isfinite(seconds) && seconds >= 0)
            state.lastCheck = seconds;
    }
    if (const auto it = json.find("skippedVersion"); it != json.end() && it->is_string()) {
        auto version = it->get<std::string>();
        if (usableVersion(version))
            state.skippedVersion = std::move(version);
    }
    if (const auto it = json.find("newestFeedPublished"); it != json.end() && it->is_number_integer()) {
        const auto seconds = it->get<std::int64_t>();
        if (seconds >= 0)
            state.newestFeedPublished = seconds;
    }
    // An unusable record costs only this field; the rest of the state is kept.
    if (const auto it = json.find("failedInstall"); it != json.end() && it->is_object())
        state.failedInstall = parseFailedInstall(*it);
    return state;
}

std::string formatUpdateState(const UpdateState& state)
{
    // The ordered variant keeps keys in the order they are set here, where the plain one would
    // sort them.
    nlohmann::ordered_json json;
    json["automaticallyChecks"] = state.automaticallyChecks;
    // Absent values are written as null, which the parser accepts for a known key and reads back
    // as absent.
    json["lastCheck"] = state.lastCheck ? nlohmann::ordered_json(*state.lastCheck) : nlohmann::ordered_json(nullptr);
    json["skippedVersion"] = state.skippedVersion ? nlohmann::ordered_json(*state.skippedVersion) : nlohmann::ordered_json(nullptr);
    json["newestFeedPublished"] =
        state.newestFeedPublished ? nlohmann::ordered_json(*state.newestFeedPublished) : nlohmann::ordered_json(nullptr);
    json["failedInstall"] = nullptr;
    if (const auto& failed = state.failedInstall)
        json["failedInstall"] = {{"version", failed->version},
                                 {"shortVersion", failed->shortVersion},
                                 {"reason", nameOf(failed->reason)},
                                 {"told", failed->told}};
    // Text that is not valid UTF-8 gets replacement characters; the default handler would throw
    // from dump instead.
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::optional<UpdateState> readUpdateState(const FileSystem& files, const std::filesystem::path& path)
{
    const ReadOutcome outcome = files.readWithin(path, maximumStateBytes);
    if (const auto* text = std::get_if<std::string>(&outcome))
        return parseUpdateState(*text);
    // Only a missing file counts as a fresh start. Giving defaults for other failures would let
    // the next save wipe what the file holds.
    if (std::get<ReadFailure>(outcome) == ReadFailure::missing)
        return UpdateState{};
    return std::nullopt;
}

bool recordFailedInstall(FileSystem& files, const std::filesystem::path& path, const FailedInstall& failed)
{
    // The whole state is read first so that the skipped version and the newest publication time
    // survive the rewrite. With no file yet, the record is added to the defaults.
    auto state = readUpdateState(files, path);
    if (!state)
        return false;
    state->failedInstall = failed;
    return writeUpdateState(files, path, *state);
}

bool writeUpdateState(FileSystem& files, const std::filesystem::path& path, const UpdateState& state)
{
    // The folder comes first because the file is written inside it; if it cannot be made, no write
    // is tried.
    return files.createFolders(path.parent_path()) && files.writeAtomically(path, formatUpdateState(state));
}

}  // namespace lilanbao::updates
