/*
 * Builds a starting document with one profile, whose ID is copied to `activeID` before the profile
 * is moved away.
 */
#include "settings/settings.h"

#include "text/uuid.h"

namespace lilanbao {

Settings Settings::fresh()
{
    Profile profile;
    profile.id = text::newUUID();
    profile.name = "默认配置";

    Settings settings;
    settings.version = 1;
    settings.activeID = profile.id;
    settings.profiles.push_back(std::move(profile));
    settings.nativeEnabled = true;
    return settings;
}

}  // namespace lilanbao
