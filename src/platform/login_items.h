#pragma once

#include <optional>
#include <string>

namespace lilanbao {

enum class LoginItemStatus {
    notRegistered,
    enabled,
    // Registered, but the person has not yet allowed it to open at login.
    requiresApproval,
    // The system cannot find this program's bundle, so it cannot be a login item.
    notFound,
    // The system's record cannot be read: whether this program is registered is unknown, and
    // nothing may be changed until it can be read again.
    unreadable,
};

// Registered, whether or not the person has allowed it yet: what a "open at login" check mark shows.
inline bool isRegistered(LoginItemStatus status)
{
    return status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval;
}

// This program as a login item of the person's session: opened when they log in. The system
// keeps the record; nothing tells the program when the person changes it in the system's
// settings, so the status is read again whenever it matters.
class LoginItems {
public:
    virtual ~LoginItems() = default;
    virtual LoginItemStatus status() const = 0;
    // Absent on success, else why it failed; a failure changes nothing. Success may leave the
    // status at requiresApproval: the person then allows it in the system's settings.
    [[nodiscard]] virtual std::optional<std::string> registerProgram() = 0;
    [[nodiscard]] virtual std::optional<std::string> unregisterProgram() = 0;
    // Opens the system's Login Items settings, where the person gives the approval.
    virtual void openLoginItemsSettings() = 0;
};

}  // namespace lilanbao
