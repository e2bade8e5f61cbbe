/*
 * Registers for an application's menu notifications and reports when the first menu it opened
 * closes. make builds the shared state, the observer and both registrations; afterwards the
 * observer's callback locks the state and hands each notification to the static receive. The
 * observation must be kept for as long as notifications are wanted.
 */
#include "menubar/native_menu_observation.h"

#include "menubar/ax_readers.h"

namespace lilanbao {

NativeMenuObservation::NativeMenuObservation(std::function<void()> onClose)
    : state_(std::make_shared<State>(State{std::nullopt, std::move(onClose)}))
{
}

std::unique_ptr<NativeMenuObservation> NativeMenuObservation::make(Accessibility& accessibility, const BarItem& item,
                                                                   std::function<void()> onClose)
{
    const auto pid = accessibility.pid(item.element);
    if (!pid)
        return nullptr;
    std::unique_ptr<NativeMenuObservation> observation(new NativeMenuObservation(std::move(onClose)));
    std::weak_ptr<State> receiver = observation->state_;
    observation->observer_ =
        accessibility.createObserver(*pid, [receiver](const AccessibilityElement& element, const std::string& notification) {
            // The locked pointer keeps State, and with it the running onClose, alive even if
            // onClose destroys the observation.
            if (const auto state = receiver.lock())
                receive(*state, element, notification);
        });
    if (!observation->observer_)
        return nullptr;
    const AccessibilityElement application = accessibility.applicationElement(*pid);
    accessibility.setMessagingTimeout(application, axMessagingTimeout);
    // Both are needed to pair an opening with its closing, so one refusal drops the whole
    // observation.
    for (const char* notification : {"AXMenuOpened", "AXMenuClosed"})
        if (observation->observer_->addNotification(application, notification) != AXError::success)
            return nullptr;
    return observation;
}

void NativeMenuObservation::receive(const AccessibilityElement& element, const std::string& notification)
{
    const std::shared_ptr<State> keep = state_;  // onClose may destroy this observation
    receive(*keep, element, notification);
}

void NativeMenuObservation::receive(State& state, const AccessibilityElement& element, const std::string& notification)
{
    if (notification == "AXMenuOpened") {
        // Later openings, such as submenus, must not replace the first menu, or closing one of
        // them would count as the status menu closing.
        if (!state.openedMenu)
            state.openedMenu = element;
        return;
    }
    // A closing before any opening, or of another element, is ignored.
    if (state.openedMenu && *state.openedMenu == element && state.onClose)
        state.onClose();
}

}  // namespace lilanbao
