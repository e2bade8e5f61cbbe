#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace lilanbao {

// Automatic profile switching by display configuration.
struct SceneConfiguration {
    bool enabled = false;
    bool manuallyPaused = false;
    std::optional<std::string> internalProfileID;
    std::optional<std::string> externalProfileID;
    // Read from a retired key and consumed by the store's clean-up; never written.
    std::optional<std::string> retiredRecoveryProfileID;

    // The profile to switch to for the display situation now, or absent when switching is off,
    // paused, unset for this situation, the profile is gone, or it is already active.
    std::optional<std::string> target(bool external, const std::set<std::string>& available, std::string_view current) const;
    // A deleted profile can no longer be a scene's target.
    void removeProfile(std::string_view id);
    std::optional<std::string> takeRetiredRecoveryProfileID();
    // The record to store after the configuration sheet edited `previous` into this one: the
    // pause survives only when it was set and switching was neither turned on nor off.
    SceneConfiguration savedOver(const SceneConfiguration& previous) const;

    friend bool operator==(const SceneConfiguration&, const SceneConfiguration&) = default;
};

}  // namespace lilanbao
