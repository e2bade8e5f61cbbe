#pragma once

#include "platform/observation.h"

#include <functional>
#include <optional>
#include <string>

namespace lilanbao {

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    virtual int operatingSystemMajorVersion() const = 0;
    // This program's bundle identifier as its bundle reports it; absent when it has none.
    virtual std::optional<std::string> ownBundleIdentifier() const = 0;
    // Whether the system draws windows in its dark appearance.
    virtual bool darkAppearance() const = 0;
    // Called on the main thread after the appearance changed.
    virtual ObservationToken observeAppearance(std::function<void()> onChange) = 0;
};

}  // namespace lilanbao
