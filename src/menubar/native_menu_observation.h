#pragma once

#include "menubar/bar_item.h"
#include "platform/accessibility.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lilanbao {

// Watches one application for its status menu opening and then closing. The callbacks arrive on
// the main thread; the observation must stay alive while registered, and destroying it stops the
// observer.
class NativeMenuObservation {
public:
    // Absent when the item's process cannot be observed.
    static std::unique_ptr<NativeMenuObservation> make(Accessibility& accessibility, const BarItem& item,
                                                       std::function<void()> onClose);

    NativeMenuObservation(const NativeMenuObservation&) = delete;
    NativeMenuObservation& operator=(const NativeMenuObservation&) = delete;

    // The observer's callback. The first "AXMenuOpened" is remembered; any other notification
    // for that same menu calls `onClose`.
    void receive(const AccessibilityElement& element, const std::string& notification);

    const std::optional<AccessibilityElement>& openedMenu() const { return openedMenu_; }

private:
    explicit NativeMenuObservation(std::function<void()> onClose);

    std::unique_ptr<AccessibilityObserver> observer_;
    std::optional<AccessibilityElement> openedMenu_;
    std::function<void()> onClose_;
};

}  // namespace lilanbao
