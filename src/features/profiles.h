#pragma once

#include "settings/settings.h"

#include <functional>

namespace lilanbao {

class DialogHolds;
class Dialogs;
class SettingsWindow;
class StatusReports;
class Store;

// 当前配置: the profile popup of the settings window, and switching, creating and deleting
// profiles. A profile changed by hand pauses switching by display, when that is on.
//
// Owns: nothing (the store holds the profiles).
// Reads: the store.
// Changes: the profiles and the active one, the window's profile popup and its label, the status
// line when saving fails; after a change, what `changed` does.
class Profiles {
public:
    struct Services {
        Store& store;
        Dialogs& dialogs;
        DialogHolds& dialogHolds;
        StatusReports& status;
    };
    struct Consequences {
        // The active profile or the whole configuration changed: every view, the switches, a scan.
        std::function<void()> changed;
    };

    Profiles(Services services, Consequences consequences);

    // Where the popup shows; null while there is no window.
    void setWindow(SettingsWindow* window) { window_ = window; }

    // Fills the popup with the stored profiles, the active one chosen.
    void reloadProfiles();
    // The popup's choice.
    void profileChanged(int index);
    // 新建配置…: a copy of the active profile under a name asked for.
    void addProfile();
    // 删除当前配置…, after a warning; never the last profile.
    void deleteProfile();
    // Saves a profile change (with the pause of switching by display it implies); on failure
    // nothing changed and the status line says so.
    void saveProfileChange(const std::function<void(Settings&)>& change);

private:
    Services services_;
    Consequences consequences_;
    SettingsWindow* window_ = nullptr;
};

}  // namespace lilanbao
