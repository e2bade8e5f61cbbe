#pragma once

#include "settings/settings.h"

#include <functional>
#include <optional>

namespace lilanbao {

class Dialogs;
class DialogHolds;
class StatusReports;
class Store;

// Saves a change to the stored configuration and has every view drawn again. When saving fails
// nothing changed, and the person is told on the status line, and by an alert over an open sheet,
// which hides the line.
//
// Owns: nothing.
// Reads: the store; whether a sheet is shown.
// Changes: the store; the status line and an alert when saving fails.
class SavedChanges {
public:
    struct Services {
        Store& store;
        StatusReports& status;
        Dialogs& dialogs;
        DialogHolds& dialogHolds;
    };
    struct Views {
        std::function<void()> redraw;      // the profiles, the item list and the drawer
        std::function<bool()> sheetShown;  // an organization sheet is on the screen
    };

    SavedChanges(Services services, Views views);

    // False when the change could not be saved (the store is then as it was).
    bool save(const std::function<void(Settings&)>& change);
    // An option kept with the newer settings; off while there are none.
    bool optionOn(bool MenuExtensions::*option) const;
    // Turns the option over and saves it: its new value, or none when there are no newer
    // settings or saving failed (the status line then says so).
    std::optional<bool> toggleOption(bool MenuExtensions::*option);

private:
    Services services_;
    Views views_;
};

}  // namespace lilanbao
