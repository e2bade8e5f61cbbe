#pragma once

#include <QPixmap>

#include <string>

namespace lilanbao {

// One application in an organization sheet.
struct OrganizationRow {
    std::string bundleID;
    // Where the application's drawer group is stored: its owning added application, or the
    // bundle identifier itself.
    std::string groupKey;
    std::string name;
    QPixmap icon;         // null: none
    std::string section;  // the position in the active profile
};

}  // namespace lilanbao
