#pragma once

#include "platform/observation.h"

#include <functional>
#include <string>

namespace lilanbao {

struct KeyCombination {
    std::string key;  // e.g. "Space"
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;
    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

class HotKeys {
public:
    virtual ~HotKeys() = default;
    // Registers a global key combination; the handler runs on the main thread. Absent when the
    // combination cannot be registered.
    virtual ObservationToken registerHotKey(const KeyCombination& keys, std::function<void()> handler) = 0;
};

}  // namespace lilanbao
