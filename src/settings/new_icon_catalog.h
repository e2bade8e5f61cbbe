#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

namespace lilanbao {

// An application whose icon appeared for the first time and awaits review.
struct NewIconRecord {
    std::string bundleID;
    std::string name;
    std::optional<std::string> applicationPath;  // file system path of the application

    friend bool operator==(const NewIconRecord&, const NewIconRecord&) = default;
};

// Which applications have been seen in the menu bar, and which new ones await review.
struct NewIconCatalog {
    bool seeded = false;
    std::set<std::string> knownBundles;
    std::map<std::string, NewIconRecord> pending;  // keyed by NewIconRecord::bundleID

    friend bool operator==(const NewIconCatalog&, const NewIconCatalog&) = default;
};

// What happens to an icon that appears for the first time.
enum class NewIconPolicy {
    show,     // stays in the menu bar and waits for review
    collect,  // collected into the drawer at once
};

}  // namespace lilanbao
