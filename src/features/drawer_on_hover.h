#pragma once

#include "features/hover_opening.h"
#include "platform/event_monitors.h"
#include "platform/liveness.h"

namespace lilanbao {

class SavedChanges;
class StatusReports;

// "悬停时打开收纳栏": resting the pointer on the status item opens the drawer, and a drawer so
// opened closes once the pointer has left it (`HoverOpening`). The pointer is watched only while
// the option is on.
//
// Owns: the hover state and the pointer monitor.
// Reads: the stored option.
// Changes: the option (through `SavedChanges`), the drawer (through the surroundings it is
// given), the status line.
class DrawerOnHover {
public:
    DrawerOnHover(Dispatch& dispatch, EventMonitors& monitors, SavedChanges& changes, StatusReports& status,
                  HoverOpening::Surroundings surroundings);

    bool on() const;
    void toggle();
    // Watches the pointer, or stops, as the stored option says now (after an import, say).
    void follow();
    // A click on the status item while the drawer is hover-opened keeps it open; false when
    // the drawer was not hover-opened.
    bool keepOpen() { return hover_.keepOpen(); }
    bool openedByHover() const { return hover_.openedByHover(); }
    // At quit: stops watching for good.
    void stop();

private:
    EventMonitors& monitors_;
    SavedChanges& changes_;
    StatusReports& status_;
    HoverOpening hover_;
    ObservationToken pointerMonitor_;
    bool stopped_ = false;
    Liveness life_;
};

}  // namespace lilanbao
