/*
 * Chooses the profile for the present display situation and keeps the stored scene record
 * consistent when a profile is deleted or the settings are edited.
 */
#include "settings/scene_configuration.h"

#include <utility>

namespace lilanbao {

std::optional<std::string> SceneConfiguration::target(bool external, const std::set<std::string>& available, std::string_view current) const
{
    if (!enabled || manuallyPaused)
        return std::nullopt;
    const std::optional<std::string>& candidate = external ? externalProfileID : internalProfileID;
    if (!candidate || !available.contains(*candidate) || *candidate == current)
        return std::nullopt;
    return candidate;
}

void SceneConfiguration::removeProfile(std::string_view id)
{
    // Separate tests, since both situations may name the same profile; an unset ID never compares
    // equal to `id`.
    if (internalProfileID == id)
        internalProfileID.reset();
    if (externalProfileID == id)
        externalProfileID.reset();
}

std::optional<std::string> SceneConfiguration::takeRetiredRecoveryProfileID()
{
    // Emptied as it is read, so a second call returns nothing.
    return std::exchange(retiredRecoveryProfileID, std::nullopt);
}

SceneConfiguration SceneConfiguration::savedOver(const SceneConfiguration& previous) const
{
    SceneConfiguration saved = *this;
    saved.manuallyPaused = previous.manuallyPaused && enabled == previous.enabled;
    return saved;
}

}  // namespace lilanbao
