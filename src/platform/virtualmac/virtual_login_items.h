#pragma once

#include "platform/login_items.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lilanbao::virtualmac {

class Session;
struct Scenario;

// The virtual Mac's login items: a file in its home lists every registered bundle and whether
// the person allowed it to open at login, as the system's own record does. Every call reads
// the file afresh, so all ports over one home agree. The program is known by its bundle path,
// reported once it knows where it runs from; without one it is not found.
class VirtualLoginItems final : public LoginItems {
public:
    VirtualLoginItems(std::filesystem::path home, Session& session);

    void setOwnBundle(std::optional<std::string> path) { ownBundle_ = std::move(path); }

    LoginItemStatus status() const override;
    [[nodiscard]] std::optional<std::string> registerProgram() override;
    [[nodiscard]] std::optional<std::string> unregisterProgram() override;
    void openLoginItemsSettings() override;

    struct Entry {
        std::string path;
        bool approved = false;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // What the record holds; absent when it cannot be read (damaged, not a record, too large),
    // which is not the same as holding nothing. Items of a shape unknown here are left out.
    std::optional<std::vector<Entry>> entries() const;
    // The person allowing a registered bundle to open at login, or taking that back, in the
    // system's settings. False when no such bundle is registered or the record cannot be read or
    // written.
    bool approve(const std::string& path, bool approved);
    // Shows the system's Login Items settings; the view sets it, without one the request is
    // only logged.
    std::function<void()> settingsPresenter;

    std::filesystem::path recordFile() const;

private:
    // The whole document, so that a rewrite keeps what it does not know; an absent file is an
    // empty record, an unreadable one absent.
    std::optional<nlohmann::json> record() const;
    static std::optional<Entry> entryOf(const nlohmann::json& item);
    bool write(const nlohmann::json& record) const;
    // Why the system would refuse a change now: the scenario's injected failure, or no bundle.
    std::optional<std::string> refusal(const Scenario& scenario) const;
    bool isOwn(const Entry& entry) const;

    std::filesystem::path home_;
    Session& session_;
    std::optional<std::string> ownBundle_;
};

}  // namespace lilanbao::virtualmac
