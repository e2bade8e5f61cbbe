#pragma once

#include <optional>
#include <string>

namespace lilanbao {

// Automatic profile switching by display configuration.
struct SceneConfiguration {
    bool enabled = false;
    bool manuallyPaused = false;
    std::optional<std::string> internalProfileID;
    std::optional<std::string> externalProfileID;
    // Read from a retired key and consumed by the store's clean-up; never written.
    std::optional<std::string> retiredRecoveryProfileID;

    friend bool operator==(const SceneConfiguration&, const SceneConfiguration&) = default;
};

}  // namespace lilanbao
