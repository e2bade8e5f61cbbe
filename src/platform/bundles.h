#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace lilanbao {

// One top-level entry of a bundle's information dictionary; nested values are not needed.
using BundleInfoValue = std::variant<std::string, bool, std::int64_t, double>;

struct Bundle {
    std::filesystem::path url;
    std::optional<std::string> identifier;               // CFBundleIdentifier
    std::optional<std::filesystem::path> executableURL;  // Contents/MacOS/<CFBundleExecutable>, when it exists
    bool executableRunnable = false;                     // the executable may be run by this user
    std::map<std::string, BundleInfoValue> info;         // scalar entries of Contents/Info.plist

    std::optional<std::string> infoText(const std::string& key) const
    {
        const auto it = info.find(key);
        if (it == info.end() || !std::holds_alternative<std::string>(it->second))
            return std::nullopt;
        return std::get<std::string>(it->second);
    }
    std::optional<bool> infoBoolean(const std::string& key) const
    {
        const auto it = info.find(key);
        if (it == info.end() || !std::holds_alternative<bool>(it->second))
            return std::nullopt;
        return std::get<bool>(it->second);
    }
};

// Application bundles on disk.
class Bundles {
public:
    virtual ~Bundles() = default;
    // Absent when `url` is not a folder with a readable Contents/Info.plist.
    virtual std::optional<Bundle> open(const std::filesystem::path& url) const = 0;
};

}  // namespace lilanbao
