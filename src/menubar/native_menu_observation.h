#pragma once

#include "menubar/bar_item.h"
#include "platform/accessibility.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lilanbao {

// Watches one application for its status menu opening and then closing. The callbacks arrive on
// the main thread; destroying the observation stops the observer, and a notification already
// on its way when that happens finds nothing to call.
class NativeMenuObservation {
public:
    // Absent when the item's process cannot be observed.
    static std::unique_ptr<NativeMenuObservation> make(Accessibility& accessibility, const BarItem& item, std::function<void()> onClose);

    NativeMenuObservation(const NativeMenuObservation&) = delete;
    NativeMenuObservation& operator=(const NativeMenuObservation&) = delete;

    // The observer's callback. The first "AXMenuOpened" is remembered; any other notification
    // for that same menu calls `onClose`.
    void receive(const AccessibilityElement& element, const std::string& notification);

    const std::optional<AccessibilityElement>& openedMenu() const { return state_->openedMenu; }

private:
    explicit NativeMenuObservation(std::function<void()> onClose);

    struct State {
        std::optional<AccessibilityElement> openedMenu;
        std::function<void()> onClose;
    };
    static void receive(State& state, const AccessibilityElement& element, const std::string& notification);

    // Shared with the observer's callback, which holds it weakly.
    std::shared_ptr<State> state_;
    std::unique_ptr<AccessibilityObserver> observer_;
};

}  // namespace lilanbao
