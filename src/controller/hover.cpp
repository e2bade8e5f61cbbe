// The drawer on hover: the option, and the pointer monitor that runs only while it is on.
#include "controller/app_controller.h"

#include "platform/event_monitors.h"

namespace lilanbao {

bool AppController::opensDrawerOnHover() const
{
    return optionOn(&MenuExtensions::openDrawerOnHover);
}

void AppController::toggleOpenDrawerOnHover()
{
    const auto on = toggleOption(&MenuExtensions::openDrawerOnHover);
    if (!on)
        return;
    updatePointerMonitor();
    status_.setMessage(*on ? QStringLiteral("指针停在理栏宝图标上即打开收纳栏，移开后自动收起") : QStringLiteral("已关闭悬停时打开收纳栏"));
}

void AppController::updatePointerMonitor()
{
    if (!opensDrawerOnHover() || terminated_) {
        pointerMonitor_.reset();
        hover_.reset();
        return;
    }
    if (pointerMonitor_)
        return;
    QPointer<AppController> self(this);
    pointerMonitor_ = platform_.eventMonitors.addPointerMovedMonitor([self](Point location) {
        if (self)
            self->hover_.pointerMoved(location);
    });
}

}  // namespace lilanbao
