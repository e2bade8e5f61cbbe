#pragma once

#include "platform/event_monitors.h"
#include "platform/hot_keys.h"
#include "platform/status_bar.h"
#include "platform/virtualmac/session.h"

#include <map>
#include <set>
#include <vector>

namespace lilanbao::virtualmac {

class VirtualStatusItem;

// This program's status item in the virtual menu bar. Without a view, menus are recorded and
// answered by `menuChoice` (the entry to pick, or none).
class VirtualStatusBar final : public StatusBar {
public:
    explicit VirtualStatusBar(Session& session)
        : session_(session)
    {
    }
    std::unique_ptr<StatusItem> createStatusItem() override;
    std::optional<Rect> mainScreenBounds() const override;
    std::optional<Rect> mainScreenVisibleFrame() const override;

    // The item made last; absent before createStatusItem() or after it was destroyed.
    VirtualStatusItem* item() const { return item_; }

    // The system symbols this virtual Mac can draw; a test removes one to see the fallback.
    std::set<std::string> availableSymbols = {"tray.and.arrow.down", "square.stack.3d.up"};

    // How a shown menu is answered. The default picks nothing. A view replaces this to show a
    // real menu.
    std::function<void(const std::vector<MenuEntry>&, const Rect& screenFrame)> menuPresenter;

private:
    friend class VirtualStatusItem;
    Session& session_;
    VirtualStatusItem* item_ = nullptr;
};

class VirtualStatusItem final : public StatusItem {
public:
    explicit VirtualStatusItem(VirtualStatusBar& bar);
    ~VirtualStatusItem() override;

    [[nodiscard]] bool setSymbol(const std::string& symbolName, const std::string& accessibilityDescription) override;
    void setToolTip(const std::string& text) override { toolTip_ = text; }
    void setClickHandler(std::function<void(MouseButton, ModifierFlags)> handler) override { handler_ = std::move(handler); }
    void popUpMenu(const std::vector<MenuEntry>& entries) override;
    std::optional<Rect> screenFrame() const override;
    std::optional<Rect> screenVisibleFrame() const override;
    std::optional<Rect> screenBounds() const override;

    // A person clicking the item (the view, scripts, tests).
    void click(MouseButton button, ModifierFlags modifiers = {});

    const std::string& symbol() const { return symbol_; }
    const std::string& accessibilityDescription() const { return accessibilityDescription_; }
    const std::string& toolTip() const { return toolTip_; }
    const std::vector<std::vector<MenuEntry>>& menusShown() const { return menusShown_; }

private:
    VirtualStatusBar& bar_;
    std::string symbol_;
    std::string accessibilityDescription_;
    std::string toolTip_;
    std::function<void(MouseButton, ModifierFlags)> handler_;
    std::vector<std::vector<MenuEntry>> menusShown_;
};

// Global hot keys of the virtual Mac; press() stands for the user typing the combination.
class VirtualHotKeys final : public HotKeys {
public:
    ObservationToken registerHotKey(const KeyCombination& keys, std::function<void()> handler) override;
    // True when a registered handler ran.
    bool press(const KeyCombination& keys);
    bool isRegistered(const KeyCombination& keys) const;
    std::size_t registered() const { return handlers_.size(); }

private:
    std::map<std::uint64_t, std::pair<KeyCombination, std::function<void()>>> handlers_;
    std::uint64_t next_ = 1;
};

// Mouse-down monitors: clicks on other applications' items and synthetic clicks count as global,
// clicks reported from this program's windows (the view forwards them) as local.
class VirtualEventMonitors final : public EventMonitors {
public:
    explicit VirtualEventMonitors(Session& session)
        : session_(session)
    {
    }
    ObservationToken addGlobalMouseDownMonitor(std::function<void()> handler) override;
    ObservationToken addLocalMouseDownMonitor(std::function<void(Point location)> handler) override;
    ObservationToken addScrollMonitor(std::function<void(Point location, double lines)> handler) override;
    ObservationToken addPointerMovedMonitor(std::function<void(Point location)> handler) override;

private:
    Session& session_;
};

// Converts an accessibility rectangle (top-left origin) on a screen of `screenHeight` into
// window-system space (bottom-left origin).
Rect toScreenSpace(const Rect& accessibilityFrame, double screenHeight);

}  // namespace lilanbao::virtualmac
