/*
 * Keeps the virtual Mac's login items in a JSON file under its home and changes them for the
 * program or for the person in the settings. Each operation loads the document with record(),
 * interprets items through entryOf() and, when something changes, replaces the file through
 * write(). Registering and unregistering first ask refusal(), which also ensures that the bundle
 * path is known. Their result is an error text, and an absent one means success.
 */
#include "platform/virtualmac/virtual_login_items.h"

#include "platform/posix/posix_file_system.h"
#include "platform/virtualmac/session.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace lilanbao::virtualmac {
namespace {

// Far above any real list of login items; a larger file is not read.
constexpr std::size_t maximumRecordBytes = 1024 * 1024;
constexpr const char* unreadableRecord = "无法读取系统的登录项记录";

}  // namespace

VirtualLoginItems::VirtualLoginItems(std::filesystem::path home, Session& session)
    : home_(std::move(home))
    , session_(session)
{
}

std::filesystem::path VirtualLoginItems::recordFile() const
{
    return home_ / "Library" / "Application Support" / "com.apple.backgroundtaskmanagementagent" / "login-items.json";
}

// An absent file gives an empty list, while one that cannot be read or has the wrong shape gives
// nothing. Callers must keep the two apart, or they would replace a damaged record with a new one.
std::optional<nlohmann::json> VirtualLoginItems::record() const
{
    PosixFileSystem files(home_);
    if (!files.exists(recordFile()))
        return nlohmann::json{{"items", nlohmann::json::array()}};
    const auto text = files.read(recordFile(), maximumRecordBytes);
    if (!text)
        return std::nullopt;
    // Parsing without exceptions: malformed text yields a discarded value, which fails the
    // is_object test.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    // Past this point "items" exists, and the next check makes sure it is an array, so callers use
    // it without testing.
    if (!json.contains("items"))
        json["items"] = nlohmann::json::array();
    if (!json["items"].is_array())
        return std::nullopt;
    return json;
}

std::optional<VirtualLoginItems::Entry> VirtualLoginItems::entryOf(const nlohmann::json& item)
{
    if (!item.is_object() || !item.contains("path") || !item["path"].is_string())
        return std::nullopt;
    const auto approved = item.find("approved");
    // Only a real boolean true counts as approved; a missing value or a string such as "true" does
    // not.
    return Entry{item["path"].get<std::string>(), approved != item.end() && approved->is_boolean() && approved->get<bool>()};
}

std::optional<std::vector<VirtualLoginItems::Entry>> VirtualLoginItems::entries() const
{
    const auto json = record();
    if (!json)
        return std::nullopt;
    std::vector<Entry> entries;
    for (const auto& item : (*json)["items"])
        if (auto entry = entryOf(item))
            entries.push_back(std::move(*entry));
    return entries;
}

bool VirtualLoginItems::write(const nlohmann::json& record) const
{
    PosixFileSystem files(home_);
    // Invalid UTF-8, possible in a bundle path, is replaced on output; by default dump() would
    // throw on it.
    return files.createFolders(recordFile().parent_path())
        && files.writeAtomically(recordFile(), record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

LoginItemStatus VirtualLoginItems::status() const
{
    if (!ownBundle_)
        return LoginItemStatus::notFound;
    // Read only once the bundle is known, so a missing bundle is reported even when the record is
    // damaged too.
    const auto all = entries();
    if (!all)
        return LoginItemStatus::unreadable;
    const auto own = std::find_if(all->begin(), all->end(), [this](const Entry& entry) { return isOwn(entry); });
    if (own == all->end())
        return LoginItemStatus::notRegistered;
    return own->approved ? LoginItemStatus::enabled : LoginItemStatus::requiresApproval;
}

std::optional<std::string> VirtualLoginItems::refusal(const Scenario& scenario) const
{
    // The scenario's error comes first, so it is returned even when the bundle is unknown.
    if (!scenario.loginItemsError.empty())
        return scenario.loginItemsError;
    if (!ownBundle_)
        return std::string("找不到理栏宝的应用程序包");
    return std::nullopt;
}

bool VirtualLoginItems::isOwn(const Entry& entry) const
{
    return ownBundle_ && entry.path == *ownBundle_;
}

std::optional<std::string> VirtualLoginItems::registerProgram()
{
    const Scenario scenario = session_.scenario();
    if (auto refused = refusal(scenario))
        return refused;
    auto json = record();
    if (!json)
        return std::string(unreadableRecord);
    auto& items = (*json)["items"];
    // Already registered counts as success and leaves the file alone, so an approval the person
    // gave or took back survives a second registration.
    if (std::any_of(items.begin(), items.end(), [this](const nlohmann::json& item) {
            const auto entry = entryOf(item);
            return entry && isOwn(*entry);
        }))
        return std::nullopt;
    // If the scenario requires approval, the item starts with approved false, and status() then
    // gives requiresApproval.
    items.push_back({{"path", *ownBundle_}, {"approved", !scenario.loginItemsRequireApproval}});
    if (!write(*json))
        return std::string("无法写入系统的登录项记录");
    session_.logEvent("login item registered: " + *ownBundle_ + (scenario.loginItemsRequireApproval ? " (requires approval)" : ""));
    return std::nullopt;
}

std::optional<std::string> VirtualLoginItems::unregisterProgram()
{
    if (auto refused = refusal(session_.scenario()))
        return refused;
    auto json = record();
    if (!json)
        return std::string(unreadableRecord);
    auto& items = (*json)["items"];
    const auto before = items.size();
    // Removes every item with the program's path, duplicates included. Items entryOf() does not
    // understand stay in the file.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [this](const nlohmann::json& item) {
                                   const auto entry = entryOf(item);
                                   return entry && isOwn(*entry);
                               }),
                items.end());
    // Nothing was registered, so the wanted state already holds and no write is needed.
    if (items.size() == before)
        return std::nullopt;
    if (!write(*json))
        return std::string("无法写入系统的登录项记录");
    session_.logEvent("login item unregistered: " + *ownBundle_);
    return std::nullopt;
}

void VirtualLoginItems::openLoginItemsSettings()
{
    session_.logEvent("open System Settings: Login Items");
    if (settingsPresenter)
        settingsPresenter();
}

bool VirtualLoginItems::approve(const std::string& path, bool approved)
{
    auto json = record();
    if (!json)
        return false;
    auto& items = (*json)["items"];
    // Matches any registered path, not just the program's own. A match is known to be an object,
    // so its approval can be set by key while its other fields stay.
    const auto item = std::find_if(items.begin(), items.end(), [&](const nlohmann::json& candidate) {
        const auto entry = entryOf(candidate);
        return entry && entry->path == path;
    });
    if (item == items.end())
        return false;
    (*item)["approved"] = approved;
    if (!write(*json))
        return false;
    session_.logEvent(std::string(approved ? "login item approved: " : "login item disallowed: ") + path);
    return true;
}

}  // namespace lilanbao::virtualmac
