#include "menubar/native_menu_observation.h"

#include "menubar/ax_readers.h"

namespace lilanbao {

NativeMenuObservation::NativeMenuObservation(std::function<void()> onClose)
    : onClose_(std::move(onClose))
{
}

std::unique_ptr<NativeMenuObservation> NativeMenuObservation::make(Accessibility& accessibility, const BarItem& item,
                                                                   std::function<void()> onClose)
{
    const auto pid = accessibility.pid(item.element);
    if (!pid)
        return nullptr;
    std::unique_ptr<NativeMenuObservation> observation(new NativeMenuObservation(std::move(onClose)));
    // The observer is owned by the observation and dies first, so the raw pointer never dangles.
    NativeMenuObservation* receiver = observation.get();
    observation->observer_ = accessibility.createObserver(
        *pid, [receiver](const AccessibilityElement& element, const std::string& notification) {
            receiver->receive(element, notification);
        });
    if (!observation->observer_)
        return nullptr;
    const AccessibilityElement application = accessibility.applicationElement(*pid);
    accessibility.setMessagingTimeout(application, axMessagingTimeout);
    for (const char* notification : {"AXMenuOpened", "AXMenuClosed"})
        if (observation->observer_->addNotification(application, notification) != AXError::success)
            return nullptr;
    return observation;
}

void NativeMenuObservation::receive(const AccessibilityElement& element, const std::string& notification)
{
    if (notification == "AXMenuOpened") {
        if (!openedMenu_)
            openedMenu_ = element;
        return;
    }
    if (openedMenu_ && *openedMenu_ == element && onClose_)
        onClose_();
}

}  // namespace lilanbao
