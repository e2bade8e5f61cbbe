/*
 * Composes the keys that identify menu bar items and their owners; scanned, placeholder and
 * pending keys share one shape of three parts separated by bars.
 */
#include "menubar/bar_item.h"

namespace lilanbao {

std::string BarItem::scannedKey(std::string_view ownerKey, std::string_view identifier, int occurrence)
{
    std::string key;
    // The 4 covers two bars and a two-digit occurrence; a longer number merely makes the string
    // grow.
    key.reserve(ownerKey.size() + identifier.size() + 4);
    key.append(ownerKey).append("|").append(identifier).append("|").append(std::to_string(occurrence));
    return key;
}

std::string BarItem::placeholderKey(std::string_view bundleID)
{
    return std::string(bundleID).append(placeholderKeySuffix);
}

std::string BarItem::pendingKey(std::string_view addedAppID)
{
    return std::string(addedAppID).append(pendingKeySuffix);
}

std::string BarItem::pidOwnerKey(int pid)
{
    return "pid:" + std::to_string(pid);
}

}  // namespace lilanbao
