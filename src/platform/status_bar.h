#pragma once

#include "platform/geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lilanbao {

enum class MouseButton { left, right };

struct ModifierFlags {
    bool option = false;
    bool command = false;
    bool shift = false;
    bool control = false;
};

// One entry of a menu shown by the platform: an action, or a separator when `title` is empty.
struct MenuEntry {
    std::string title;
    std::string keyEquivalent;
    bool enabled = true;
    bool checked = false;
    std::function<void()> action;

    static MenuEntry separator() { return {}; }
    bool isSeparator() const { return title.empty(); }
};

// This program's own item in the menu bar.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    // A named system symbol drawn as a template image, described to accessibility by
    // `accessibilityDescription`. False when the system has no symbol of that name; the item
    // then keeps its image.
    [[nodiscard]] virtual bool setSymbol(const std::string& symbolName, const std::string& accessibilityDescription) = 0;
    virtual void setToolTip(const std::string& text) = 0;
    // Called on the main thread on mouse up of either button, with the modifier keys held.
    virtual void setClickHandler(std::function<void(MouseButton, ModifierFlags)> handler) = 0;
    // Shows a menu at the item and returns once it has closed.
    virtual void popUpMenu(const std::vector<MenuEntry>& entries) = 0;
    // The item's rectangle in screen space (bottom-left origin, y upwards); absent when not shown.
    virtual std::optional<Rect> screenFrame() const = 0;
    // The visible rectangle of the screen the item is on (bottom-left origin, menu bar excluded).
    virtual std::optional<Rect> screenVisibleFrame() const = 0;
    // The whole rectangle of the screen the item is on (bottom-left origin).
    virtual std::optional<Rect> screenBounds() const = 0;
};

class StatusBar {
public:
    virtual ~StatusBar() = default;
    virtual std::unique_ptr<StatusItem> createStatusItem() = 0;
    // The main screen's whole and visible rectangles (bottom-left origin), for when an item
    // cannot tell its own screen; absent when there is no screen at all.
    virtual std::optional<Rect> mainScreenBounds() const = 0;
    virtual std::optional<Rect> mainScreenVisibleFrame() const = 0;
};

}  // namespace lilanbao
