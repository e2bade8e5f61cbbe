#pragma once

#include <optional>
#include <string>

namespace lilanbao {

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    virtual int operatingSystemMajorVersion() const = 0;
    // This program's bundle identifier as its bundle reports it; absent when it has none.
    virtual std::optional<std::string> ownBundleIdentifier() const = 0;
};

}  // namespace lilanbao
