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
    // Scrolling up over an empty part of the menu bar reveals the collected icons for a while,
    // scrolling down ends it. A preference of the person: it travels with an exported file.
    bool revealOnScroll = false;

    friend bool operator==(const MenuExtensions&, const MenuExtensions&) = default;
};

}  // namespace lilanbao
