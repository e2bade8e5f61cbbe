#include "platform/virtualmac/virtual_login_items.h"

#include "platform/posix/posix_file_system.h"
#include "platform/virtualmac/session.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace lilanbao::virtualmac {
namespace {

// Far above any real list of login items; a larger file is not read.
constexpr std::size_t maximumRecordBytes = 1024 * 1024;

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

std::vector<VirtualLoginItems::Entry> VirtualLoginItems::entries() const
{
    std::vector<Entry> entries;
    const auto text = PosixFileSystem(home_).read(recordFile(), maximumRecordBytes);
    if (!text)
        return entries;
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object() || !json.contains("items") || !json["items"].is_array())
        return entries;
    for (const auto& item : json["items"]) {
        if (!item.is_object() || !item.contains("path") || !item["path"].is_string())
            continue;
        const auto approved = item.find("approved");
        entries.push_back({item["path"].get<std::string>(), approved != item.end() && approved->is_boolean() && approved->get<bool>()});
    }
    return entries;
}

bool VirtualLoginItems::write(const std::vector<Entry>& entries) const
{
    nlohmann::json items = nlohmann::json::array();
    for (const Entry& entry : entries)
        items.push_back({{"path", entry.path}, {"approved", entry.approved}});
    PosixFileSystem files(home_);
    return files.createFolders(recordFile().parent_path())
        && files.writeAtomically(recordFile(),
                                 nlohmann::json{{"items", items}}.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

LoginItemStatus VirtualLoginItems::status() const
{
    if (!ownBundle_)
        return LoginItemStatus::notFound;
    const auto all = entries();
    const auto own = std::find_if(all.begin(), all.end(), [this](const Entry& entry) { return isOwn(entry); });
    if (own == all.end())
        return LoginItemStatus::notRegistered;
    return own->approved ? LoginItemStatus::enabled : LoginItemStatus::requiresApproval;
}

std::optional<std::string> VirtualLoginItems::refusal(const Scenario& scenario) const
{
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
    auto all = entries();
    if (std::any_of(all.begin(), all.end(), [this](const Entry& entry) { return isOwn(entry); }))
        return std::nullopt;
    all.push_back({*ownBundle_, !scenario.loginItemsRequireApproval});
    if (!write(all))
        return std::string("无法写入系统的登录项记录");
    session_.logEvent("login item registered: " + *ownBundle_ + (scenario.loginItemsRequireApproval ? " (requires approval)" : ""));
    return std::nullopt;
}

std::optional<std::string> VirtualLoginItems::unregisterProgram()
{
    if (auto refused = refusal(session_.scenario()))
        return refused;
    auto all = entries();
    if (std::erase_if(all, [this](const Entry& entry) { return isOwn(entry); }) == 0)
        return std::nullopt;
    if (!write(all))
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
    auto all = entries();
    const auto entry = std::find_if(all.begin(), all.end(), [&](const Entry& e) { return e.path == path; });
    if (entry == all.end())
        return false;
    entry->approved = approved;
    if (!write(all))
        return false;
    session_.logEvent(std::string(approved ? "login item approved: " : "login item disallowed: ") + path);
    return true;
}

}  // namespace lilanbao::virtualmac
