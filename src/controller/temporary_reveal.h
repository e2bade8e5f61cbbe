#pragma once

#include <string>

namespace lilanbao {

// One application temporarily let back into the menu bar so that its menu can be opened. A
// fresh random id (an upper-case UUID) per reveal tells the delayed steps of one reveal from
// those of a later one.
struct TemporaryReveal {
    std::string bundleID;
    std::string id;
};

}  // namespace lilanbao
