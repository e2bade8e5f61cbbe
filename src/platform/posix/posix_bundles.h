#pragma once

#include "platform/bundles.h"

namespace lilanbao {

// Reads application bundles from disk: Contents/Info.plist (XML or binary) and the executable
// under Contents/MacOS.
class PosixBundles final : public Bundles {
public:
    std::optional<Bundle> open(const std::filesystem::path& url) const override;
};

}  // namespace lilanbao
