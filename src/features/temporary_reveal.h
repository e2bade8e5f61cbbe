#pragma once

#include <set>
#include <string>

namespace lilanbao {

// One application temporarily let back into the menu bar so that its menu can be opened. A
// fresh random id (an upper-case UUID) per reveal tells the delayed steps of one reveal from
// those of a later one.
struct TemporaryReveal {
    std::string bundleID;
    std::string id;
    // Shown applications switched off for as long as the reveal lasts, to make room for an
    // icon that does not fit; switched on again when it ends.
    std::set<std::string> room;
};

}  // namespace lilanbao
