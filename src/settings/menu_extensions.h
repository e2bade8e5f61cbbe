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
    // Resting the pointer on the status item opens the drawer; travels with an exported file too.
    bool openDrawerOnHover = false;
    // The person's last choice of opening at login. The system keeps the login item itself; this
    // belongs to this computer's session, so an export leaves it out and an import keeps it.
    bool openAtLogin = false;

    friend bool operator==(const MenuExtensions&, const MenuExtensions&) = default;
};

}  // namespace lilanbao
