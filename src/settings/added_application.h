#pragma once

#include <optional>
#include <set>
#include <string>

namespace lilanbao {

// An application the user added by hand before it showed an icon.
struct AddedApplication {
    std::string name;
    std::optional<std::string> url;  // absolute file URL text of the application bundle
    std::set<std::string> observedBundleIDs;

    friend bool operator==(const AddedApplication&, const AddedApplication&) = default;
};

}  // namespace lilanbao
