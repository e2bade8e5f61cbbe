/*
 * Stands in for the menu bar item, the hot keys and the mouse monitors, with entry points such as
 * click() and press() that play the user's part. The status item tells the session when it appears
 * and goes, and turns the session's top-down frames into the bottom-up screen space its callers
 * get. Hot keys live in a map that their tokens erase from, so the VirtualHotKeys object must
 * outlive those tokens. Mouse monitors only register with the session.
 */
#include "platform/virtualmac/virtual_status_bar.h"

#include "platform/virtualmac/session_observation.h"

#include <algorithm>

namespace lilanbao::virtualmac {

// Flips between an origin at the top and one at the bottom. On a screen 900 high, a frame at y 0
// with height 24 moves to 900 - 0 - 24 = 876. Applying it twice gives the first frame back.
Rect toScreenSpace(const Rect& frame, double screenHeight)
{
    return {frame.x, screenHeight - frame.y - frame.height, frame.width, frame.height};
}

std::unique_ptr<StatusItem> VirtualStatusBar::createStatusItem()
{
    return std::make_unique<VirtualStatusItem>(*this);
}

VirtualStatusItem::VirtualStatusItem(VirtualStatusBar& bar)
    : bar_(bar)
{
    // The bar does not own the item; it points to the one created last.
    bar_.item_ = this;
    bar_.session_.showOwnStatusItem(true);
}

VirtualStatusItem::~VirtualStatusItem()
{
    // A newer item may have taken this place, and its pointer must survive the end of an older
    // one.
    if (bar_.item_ == this)
        bar_.item_ = nullptr;
    bar_.session_.showOwnStatusItem(false);
}

void VirtualStatusItem::popUpMenu(const std::vector<MenuEntry>& entries)
{
    // Recorded before the presenter is asked, so the menu is on record even when none is set.
    menusShown_.push_back(entries);
    bar_.session_.logEvent("status menu shown");
    // Without a frame or a main display the presenter gets an empty rectangle.
    if (bar_.menuPresenter)
        bar_.menuPresenter(entries, screenFrame().value_or(Rect{}));
}

std::optional<Rect> VirtualStatusItem::screenFrame() const
{
    const auto frame = bar_.session_.ownStatusItemFrame();
    const auto display = bar_.session_.mainDisplay();
    // Both are needed: the frame alone cannot be flipped without the display's height.
    if (!frame || !display)
        return std::nullopt;
    return toScreenSpace(*frame, display->bounds.height);
}

// The virtual menu bar is on the main display only.
std::optional<Rect> VirtualStatusItem::screenVisibleFrame() const
{
    return bar_.mainScreenVisibleFrame();
}

std::optional<Rect> VirtualStatusItem::screenBounds() const
{
    return bar_.mainScreenBounds();
}

std::optional<Rect> VirtualStatusBar::mainScreenVisibleFrame() const
{
    const auto display = session_.mainDisplay();
    if (!display)
        return std::nullopt;
    constexpr double menuBarHeight = 24;
    // The bar is taken off the height alone because y counts up from the bottom. A display 900
    // high leaves 0 to 876 visible, with the bar above.
    return Rect{display->bounds.x, 0, display->bounds.width, display->bounds.height - menuBarHeight};
}

std::optional<Rect> VirtualStatusBar::mainScreenBounds() const
{
    const auto display = session_.mainDisplay();
    if (!display)
        return std::nullopt;
    return Rect{display->bounds.x, 0, display->bounds.width, display->bounds.height};
}

void VirtualStatusItem::click(MouseButton button, ModifierFlags modifiers)
{
    if (handler_)
        handler_(button, modifiers);
}

namespace {

class HotKeyRegistration final : public Observation {
public:
    HotKeyRegistration(std::map<std::uint64_t, std::pair<KeyCombination, std::function<void()>>>& handlers, std::uint64_t id)
        : handlers_(handlers)
        , id_(id)
    {
    }
    // Erases by id, so it can only remove its own entry.
    ~HotKeyRegistration() override { handlers_.erase(id_); }

private:
    std::map<std::uint64_t, std::pair<KeyCombination, std::function<void()>>>& handlers_;
    std::uint64_t id_;
};

}  // namespace

ObservationToken VirtualHotKeys::registerHotKey(const KeyCombination& keys, std::function<void()> handler)
{
    for (const auto& [id, entry] : handlers_)
        if (entry.first == keys)
            return nullptr;  // taken, as the system refuses a second registration
    // Ids count up and are not reused, so a token never matches a later registration of the same
    // keys.
    const auto id = next_++;
    handlers_[id] = {keys, std::move(handler)};
    return std::make_unique<HotKeyRegistration>(handlers_, id);
}

bool VirtualHotKeys::press(const KeyCombination& keys)
{
    for (const auto& [id, entry] : handlers_)
        if (entry.first == keys) {
            // A copy is called because the handler may drop its own token, which erases the entry
            // and would destroy the function while it runs. Returning straight afterwards keeps
            // the loop from stepping on from an erased entry.
            auto handler = entry.second;
            handler();
            return true;
        }
    return false;
}

bool VirtualStatusItem::setSymbol(const std::string& symbolName, const std::string& accessibilityDescription)
{
    // An unknown symbol changes nothing: the earlier symbol and its description both stay.
    if (!bar_.availableSymbols.contains(symbolName))
        return false;
    symbol_ = symbolName;
    accessibilityDescription_ = accessibilityDescription;
    return true;
}

bool VirtualHotKeys::isRegistered(const KeyCombination& keys) const
{
    // The map is ordered by id, so finding a key combination means looking through the entries.
    return std::any_of(handlers_.begin(), handlers_.end(), [&](const auto& entry) { return entry.second.first == keys; });
}

ObservationToken VirtualEventMonitors::addGlobalMouseDownMonitor(std::function<void()> handler)
{
    // The handler moves into the session, and the token holds the id given for it.
    return std::make_unique<SessionObservation>(session_, session_.addGlobalMouseObserver(std::move(handler)));
}

ObservationToken VirtualEventMonitors::addLocalMouseDownMonitor(std::function<void(Point)> handler)
{
    return std::make_unique<SessionObservation>(session_, session_.addLocalMouseObserver(std::move(handler)));
}

ObservationToken VirtualEventMonitors::addScrollMonitor(std::function<void(Point, double)> handler)
{
    return std::make_unique<SessionObservation>(session_, session_.addScrollObserver(std::move(handler)));
}

ObservationToken VirtualEventMonitors::addPointerMovedMonitor(std::function<void(Point)> handler)
{
    return std::make_unique<SessionObservation>(session_, session_.addPointerObserver(std::move(handler)));
}

}  // namespace lilanbao::virtualmac
