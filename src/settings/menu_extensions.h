#pragma once

#include "settings/new_icon_catalog.h"
#include "settings/scene_configuration.h"

namespace lilanbao {

// The newer features, stored as one record under "additions". A default-constructed
// value is what readers use while the document holds none.
struct MenuExtensions {
    NewIconCatalog catalog;
    NewIconPolicy newIconPolicy = NewIconPolicy::show;
    SceneConfiguration scenes;
    bool onboardingComplete = false;

    friend bool operator==(const MenuExtensions&, const MenuExtensions&) = default;
};

}  // namespace lilanbao
