/*
 * Runs one pointer monitor while the stored option is on and hands each position to the hover
 * state, which times the opening and closing. Toggling saves the option first, then takes the same
 * step that follows a change made elsewhere. After stopping, that step can start no monitor again.
 */
#include "features/drawer_on_hover.h"

#include "features/saved_changes.h"
#include "features/status_reports.h"

namespace lilanbao {

DrawerOnHover::DrawerOnHover(Dispatch& dispatch, EventMonitors& monitors, SavedChanges& changes, StatusReports& status,
                             HoverOpening::Surroundings surroundings)
    : monitors_(monitors)
    , changes_(changes)
    , status_(status)
    , hover_(dispatch, std::move(surroundings))
{
}

bool DrawerOnHover::on() const
{
    return changes_.optionOn(&MenuExtensions::openDrawerOnHover);
}

void DrawerOnHover::toggle()
{
    const auto turned = changes_.toggleOption(&MenuExtensions::openDrawerOnHover);
    if (!turned)
        return;
    follow();
    status_.setMessage(*turned ? QStringLiteral("指针停在理栏宝图标上即打开收纳栏，移开后自动收起")
                               : QStringLiteral("已关闭悬停时打开收纳栏"));
}

void DrawerOnHover::follow()
{
    if (!on() || stopped_) {
        pointerMonitor_.reset();
        hover_.reset();
        return;
    }
    // A running monitor is kept, so a repeated call neither adds a second one nor disturbs a hover
    // in progress.
    if (pointerMonitor_)
        return;
    pointerMonitor_ = monitors_.addPointerMovedMonitor([this, life = life_.watch()](Point location) {
        if (life.alive())
            hover_.pointerMoved(location);
    });
}

void DrawerOnHover::stop()
{
    stopped_ = true;
    pointerMonitor_.reset();
    hover_.reset();
}

}  // namespace lilanbao
