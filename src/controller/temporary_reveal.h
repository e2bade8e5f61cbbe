#pragma once

#include <cstdint>
#include <string>

namespace lilanbao {

// One application temporarily let back into the menu bar; a fresh id per reveal tells the steps
// of one reveal from those of a later one.
struct TemporaryReveal {
    std::uint64_t id = 0;
    std::string bundleID;
};

}  // namespace lilanbao
