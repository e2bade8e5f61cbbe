#pragma once

#include "platform/accessibility_element.h"
#include "platform/geometry.h"
#include "platform/icon.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lilanbao {

// One menu bar item: scanned from the menu bar, a placeholder for a collected application
// whose icon is not in the menu bar now, or a pending entry for an added application that has
// not shown an icon yet. Immutable; shared as BarItemPtr.
struct BarItem {
    std::string key;
    std::string title;
    std::string owner;     // display name of the owning application
    std::string bundleID;  // owner key: bundle identifier, or "pid:<decimal pid>"
    std::optional<Icon> icon;
    AccessibilityElement element;
    Rect frame;  // accessibility space; all zero for placeholders and pending items
    bool isPlaceholder = false;
    bool isPending = false;

    // "<ownerKey>|<identifier>|<occurrence>"; nothing is escaped.
    static std::string scannedKey(std::string_view ownerKey, std::string_view identifier, int occurrence);
    static std::string placeholderKey(std::string_view bundleID);  // "<bundle>|saved|0"
    static std::string pendingKey(std::string_view addedAppID);    // "<id>|pending|0"
    static std::string pidOwnerKey(int pid);                       // "pid:<pid>"
};

using BarItemPtr = std::shared_ptr<const BarItem>;

inline constexpr std::string_view placeholderKeySuffix = "|saved|0";
inline constexpr std::string_view pendingKeySuffix = "|pending|0";

}  // namespace lilanbao
