#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lilanbao {

enum class NewIconPolicy;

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

    // Takes note of the applications whose icons are in the menu bar now. `configured` holds
    // applications that already have a configuration and never count as new. The first call
    // only takes a snapshot. Returns, in record order, the new applications to collect at once.
    std::vector<std::string> observe(const std::vector<NewIconRecord>& records, const std::set<std::string>& configured,
                                     NewIconPolicy policy);
    // The user dealt with these applications: they leave the review list (and stay known).
    void handled(const std::set<std::string>& bundles);

    friend bool operator==(const NewIconCatalog&, const NewIconCatalog&) = default;
};

// What happens to an icon that appears for the first time.
enum class NewIconPolicy {
    show,     // stays in the menu bar and waits for review
    collect,  // collected into the drawer at once
};

}  // namespace lilanbao
