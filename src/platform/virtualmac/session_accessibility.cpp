// The accessibility tree of the virtual Mac: attributes, actions, hit testing, observers.
#include "platform/virtualmac/session.h"

#include "platform/virtualmac/session_state.h"

#include <algorithm>

namespace lilanbao::virtualmac {
namespace {

// Answers accessibility queries, actions, clicks and observer registrations for a simulated Mac
// from its scenario and process table. Public Session methods take the session mutex, turn an
// opaque element into a node number with nodeOf(), and pass it to Impl, where attribute() and
// perform() branch on the node's kind. An element holds only a session address and that number, so
// state is looked up afresh on each query. Impl methods expect the mutex to be held and must not
// call the public ones, since it is not recursive. Calls that open or close menus run through
// locked(), which posts queued work after unlocking.
struct VirtualHandle final : AccessibilityElement::Handle {
    // Only compared by address here, never followed.
    const void* session;
    std::uint64_t node;
    VirtualHandle(const void* s, std::uint64_t n)
        : session(s)
        , node(n)
    {
    }
    // Compares contents, not addresses, because element() makes a new handle on every call. A
    // handle of another type is simply unequal.
    bool sameElement(const Handle& other) const override
    {
        const auto* handle = dynamic_cast<const VirtualHandle*>(&other);
        return handle && handle->session == session && handle->node == node;
    }
};

// A menu's height is its entry count times this, separators included: three entries give 66.
constexpr double menuRowHeight = 22;

AXResult<AXValue> value(AXValue v)
{
    return AXResult<AXValue>::of(std::move(v));
}

AXResult<AXValue> failed(AXError error)
{
    return AXResult<AXValue>::failed(error);
}

// A node's AXPosition or AXSize; absent for any other attribute.
std::optional<AXResult<AXValue>> frameAttribute(std::string_view name, const Rect& frame)
{
    if (name == "AXPosition")
        return value(Point{frame.x, frame.y});
    if (name == "AXSize")
        return value(Size{frame.width, frame.height});
    return std::nullopt;
}

// Missing text gives noValue, meaning the attribute exists but is unset. Text that is present but
// empty still counts as a value.
AXResult<AXValue> optionalText(const std::optional<std::string>& text)
{
    return text ? value(*text) : failed(AXError::noValue);
}

}  // namespace

// Does not check that the node exists. A stale number is found out later, when attribute() or
// perform() looks it up in the tree.
AccessibilityElement Session::Impl::element(std::uint64_t node) const
{
    return AccessibilityElement(std::make_shared<VirtualHandle>(this, node));
}

std::optional<std::uint64_t> Session::Impl::nodeOf(const AccessibilityElement& element) const
{
    const auto* handle = dynamic_cast<const VirtualHandle*>(element.handle());
    // Node numbers mean something only in the session that issued them. Without the address test,
    // another session's number could name an unrelated node here.
    if (!handle || handle->session != this)
        return std::nullopt;
    return handle->node;
}

// Follows one index per menu level: path {2, 0} is the first entry in the submenu of the third
// entry. An index out of range gives null, and so does an empty path, which names the top menu
// rather than an entry. The result points into the scenario's own vectors, so it must not be kept
// across a scenario change.
const ScenarioMenuItem* Session::Impl::menuEntry(const ScenarioStatusItem& spec, const std::vector<int>& path) const
{
    const std::vector<ScenarioMenuItem>* entries = &spec.menu;
    const ScenarioMenuItem* entry = nullptr;
    for (const int index : path) {
        if (index < 0 || static_cast<std::size_t>(index) >= entries->size())
            return nullptr;
        entry = &(*entries)[static_cast<std::size_t>(index)];
        entries = &entry->submenu;
    }
    return entry;
}

void Session::Impl::openMenu(Process& proc, ItemState& item)
{
    const ScenarioApplication* application = app(proc.appId);
    // The order of these tests matters: items is indexed only once the application is known to
    // exist and not to be this program. An item that is already open or has no entries stops here
    // too, so nothing is logged or notified without a real change.
    if (item.menuOpen || !application || application->id == selfAppID || application->items[item.spec].menu.empty())
        return;
    item.menuOpen = true;
    const auto& spec = application->items[item.spec];
    log("menu opened: " + application->name + " " + spec.label.value_or(spec.identifier.value_or("")));
    // The empty path with isMenu true names the item's top menu, the same node that
    // statusItemAttribute() gives as the item's child.
    notifyAccessibility(proc.pid, menuNode(item.node, {}, true, proc.pid), "AXMenuOpened");
}

void Session::Impl::closeMenu(Process& proc, ItemState& item)
{
    // Closing a closed menu does nothing, so callers such as finishMenuAt() need not check first
    // and observers get no second notification.
    if (!item.menuOpen)
        return;
    item.menuOpen = false;
    log("menu closed: " + app(proc.appId)->name);
    notifyAccessibility(proc.pid, menuNode(item.node, {}, true, proc.pid), "AXMenuClosed");
}

AXResult<AXValue> Session::Impl::attribute(std::uint64_t id, std::string_view name)
{
    const Node* found = tree.find(id);
    if (!found)
        return failed(AXError::invalidUIElement);
    // A copy, not the pointer into the tree: the methods below go on reading the node across
    // menuNode() calls, and must not depend on where the tree stores it.
    const Node node = *found;
    switch (node.kind) {
    case NodeKind::systemWide:
        return name == "AXRole" ? value(std::string("AXSystemWide")) : failed(AXError::attributeUnsupported);
    case NodeKind::frontMenuBar:
        if (name == "AXRole")
            return value(std::string("AXMenuBar"));
        if (auto frame = frameAttribute(name, menuBarFrame()))
            return *frame;
        return failed(AXError::attributeUnsupported);
    case NodeKind::application:
        return applicationAttribute(node, name);
    case NodeKind::extrasMenuBar:
    case NodeKind::group:
        return extrasAttribute(node, name);
    case NodeKind::statusItem:
        // A status item is looked up by its own node number. Menu, menu item and agent nodes reach
        // their item through node.item instead.
        return statusItemAttribute(id, name);
    case NodeKind::menu:
        return menuAttribute(node, name);
    case NodeKind::menuItem:
        return menuItemAttribute(node, name);
    case NodeKind::agentWindow:
    case NodeKind::agentGroup:
        return agentAttribute(node, name);
    case NodeKind::agentOverlay:
        return agentOverlayAttribute(name);
    }
    return failed(AXError::failure);
}

// The top 24 points of the main display, or of a default Display when there is none. The same
// height is written out again in extrasAttribute() and elementAtPosition(), so a change here has
// to be made there too.
Rect Session::Impl::menuBarFrame() const
{
    const Rect screen = mainDisplay().value_or(Display{}).bounds;
    return {screen.x, screen.y, screen.width, 24};
}

AXResult<AXValue> Session::Impl::applicationAttribute(const Node& node, std::string_view name)
{
    Process* proc = processes.byPid(node.pid);
    // applicationElement() hands out elements for pids without a process, so this is an ordinary
    // case. It answers cannotComplete, where the methods for other kinds answer invalidUIElement.
    if (!proc)
        return failed(AXError::cannotComplete);
    const ScenarioApplication* application = app(proc->appId);
    if (name == "AXRole")
        return value(std::string("AXApplication"));
    if (name == "AXTitle")
        return value(application->name);
    // A node number of 0 means the process has no extras menu bar.
    if (name == "AXExtrasMenuBar")
        return proc->extrasNode ? value(element(proc->extrasNode)) : failed(AXError::noValue);
    if (name == "AXChildren") {
        std::vector<AccessibilityElement> children;
        if (proc->extrasNode)
            children.push_back(element(proc->extrasNode));
        return value(children);
    }
    if (name == "AXWindows") {
        std::vector<AccessibilityElement> windows;
        // Only the menu bar agent lists windows, the overlay first and then one per hosted item.
        // Other applications get an empty list, not an error.
        if (application->bundleIdentifier == menuBarAgentBundleID) {
            windows.push_back(element(AccessibilityNodes::agentOverlay));
            for (const auto& [itemNode, window] : tree.agentWindows())
                windows.push_back(element(window));
        }
        return value(windows);
    }
    return failed(AXError::attributeUnsupported);
}

// The extras menu bar of an application, and the nested groups some applications put their
// items in.
AXResult<AXValue> Session::Impl::extrasAttribute(const Node& node, std::string_view name)
{
    Process* proc = processes.byPid(node.pid);
    if (!proc)
        return failed(AXError::invalidUIElement);
    const ScenarioApplication* application = app(proc->appId);
    // Level 0 is the extras bar itself; a group's level is how deep it is nested.
    const int level = node.kind == NodeKind::group ? node.level : 0;
    if (name == "AXRole")
        return value(node.kind == NodeKind::group ? application->groupRole : std::string("AXMenuBar"));
    if (name == "AXChildren") {
        std::vector<AccessibilityElement> children;
        bool deeper = false;
        // Each level lists its own items, then the next group if anything lies deeper. With items
        // at depths 0 and 2, the bar lists the first item and group 1, group 1 lists only group 2,
        // and group 2 lists the second item.
        for (const ItemState& item : proc->items) {
            const int depth = application->id == selfAppID ? 0 : application->items[item.spec].groupDepth;
            if (depth == level)
                children.push_back(element(item.node));
            deeper = deeper || depth > level;
        }
        if (deeper && proc->groupNodes.contains(level + 1))
            children.push_back(element(proc->groupNodes.at(level + 1)));
        return value(children);
    }
    if (node.kind == NodeKind::extrasMenuBar) {
        if (auto frame = frameAttribute(name, menuBarFrame()))
            return *frame;
    } else {
        // A group spans the items inside it; with none it still has the menu bar's height.
        const Rect screen = mainDisplay().value_or(Display{}).bounds;
        // Starts as an empty span at the screen's right edge and grows leftwards. On a screen from
        // 0 to 1440 with items at 1300 to 1330 and 1340 to 1370, x becomes 1300 and right stays
        // 1440, so the width is 140.
        Rect bounds{screen.x + screen.width, screen.y, 0, 24};
        double right = screen.x + screen.width;
        for (const ItemState& item : proc->items) {
            // Items in deeper groups count as well, so an outer group encloses the inner ones.
            if (application->items[item.spec].groupDepth >= level) {
                bounds.x = std::min(bounds.x, item.frame.x);
                right = std::max(right, item.frame.maxX());
            }
        }
        bounds.width = std::max(0.0, right - bounds.x);
        // A fixed width replaces the measured one but keeps the right edge: with right at 1440 and
        // a width of 200, x becomes 1240.
        if (application->groupWidth) {
            bounds.x = right - *application->groupWidth;
            bounds.width = *application->groupWidth;
        }
        if (auto frame = frameAttribute(name, bounds))
            return *frame;
    }
    return failed(AXError::attributeUnsupported);
}

AXResult<AXValue> Session::Impl::statusItemAttribute(std::uint64_t id, std::string_view name)
{
    const Process* owner = nullptr;
    const ItemState* item = processes.item(id, &owner);
    if (!item)
        return failed(AXError::invalidUIElement);
    const ScenarioApplication* application = app(owner->appId);
    if (auto frame = frameAttribute(name, item->frame))
        return *frame;
    // This program's item is answered without indexing application->items. Attributes not listed
    // here give noValue, while scenario items give attributeUnsupported.
    if (application->id == selfAppID) {
        if (name == "AXRole")
            return value(std::string("AXMenuBarItem"));
        if (name == "AXTitle")
            return value(application->name);
        if (name == "AXChildren")
            return value(std::vector<AccessibilityElement>{});
        return failed(AXError::noValue);
    }
    const ScenarioStatusItem& spec = application->items[item->spec];
    if (name == "AXRole")
        return value(spec.role);
    if (name == "AXSubrole")
        return value(spec.subrole);
    if (name == "AXIdentifier")
        return optionalText(spec.identifier);
    if (name == "AXLabel")
        return optionalText(spec.label);
    if (name == "AXTitle")
        return optionalText(spec.title);
    if (name == "AXEnabled")
        return value(true);
    if (name == "AXChildren") {
        std::vector<AccessibilityElement> children;
        // A closed menu is hidden from the tree unless the scenario marks it readable, so a client
        // may have to open the item before it can read the entries.
        if (!spec.menu.empty() && (spec.menuReadableWhenClosed || item->menuOpen))
            children.push_back(element(menuNode(id, {}, true, owner->pid)));
        return value(children);
    }
    return failed(AXError::attributeUnsupported);
}

AXResult<AXValue> Session::Impl::menuAttribute(const Node& node, std::string_view name)
{
    const Process* owner = nullptr;
    const ItemState* item = processes.item(node.item, &owner);
    if (!item)
        return failed(AXError::invalidUIElement);
    const ScenarioStatusItem& spec = app(owner->appId)->items[item->spec];
    const std::vector<ScenarioMenuItem>* entries = &spec.menu;
    // An empty path is the item's own menu. Otherwise the path names the entry whose submenu this
    // node stands for.
    if (!node.path.empty()) {
        const ScenarioMenuItem* parent = menuEntry(spec, node.path);
        if (!parent)
            return failed(AXError::invalidUIElement);
        entries = &parent->submenu;
    }
    if (name == "AXRole")
        return value(std::string("AXMenu"));
    if (name == "AXChildren" || name == "AXVisibleChildren") {
        std::vector<AccessibilityElement> children;
        // AXChildren lists the entries even while the menu is closed; AXVisibleChildren is empty
        // until it opens. The flag belongs to the item, so submenu entries count as visible as
        // soon as the top menu is open.
        if (name == "AXChildren" || item->menuOpen) {
            for (int i = 0; i < static_cast<int>(entries->size()); ++i) {
                std::vector<int> path = node.path;
                // Entry 0 of the menu at {2} gets {2, 0}, the form menuEntry() follows. The false
                // passed to menuNode() tells an entry from the submenu that shares its path.
                path.push_back(i);
                children.push_back(element(menuNode(node.item, path, false, owner->pid)));
            }
        }
        return value(children);
    }
    // The menu hangs from the item's bottom left corner: under an item at y 0 with height 24,
    // three entries give y 24 and height 66. Submenus report the same origin, since the path plays
    // no part.
    if (auto frame = frameAttribute(name, {item->frame.x, item->frame.maxY(), 240, menuRowHeight * static_cast<double>(entries->size())}))
        return *frame;
    return failed(AXError::attributeUnsupported);
}

AXResult<AXValue> Session::Impl::menuItemAttribute(const Node& node, std::string_view name)
{
    const Process* owner = nullptr;
    const ItemState* item = processes.item(node.item, &owner);
    if (!item)
        return failed(AXError::invalidUIElement);
    const ScenarioStatusItem& spec = app(owner->appId)->items[item->spec];
    const ScenarioMenuItem* entry = menuEntry(spec, node.path);
    if (!entry)
        return failed(AXError::invalidUIElement);
    if (name == "AXRole")
        return value(std::string("AXMenuItem"));
    if (name == "AXSubrole")
        return entry->separator ? value(std::string("AXSeparator")) : failed(AXError::noValue);
    if (name == "AXTitle")
        return value(entry->title);
    // A separator is reported as disabled whatever its own flag says, and perform() refuses it
    // likewise.
    if (name == "AXEnabled")
        return value(entry->enabled && !entry->separator);
    if (name == "AXMenuItemMarkChar")
        return entry->markCharacter.empty() ? failed(AXError::noValue) : value(entry->markCharacter);
    if (name == "AXChildren") {
        std::vector<AccessibilityElement> children;
        // The submenu has the same path as its entry and differs only in the isMenu flag.
        if (!entry->submenu.empty())
            children.push_back(element(menuNode(node.item, node.path, true, owner->pid)));
        return value(children);
    }
    return failed(AXError::attributeUnsupported);
}

// The menu bar agent's window for a hosted item, and the group inside it.
AXResult<AXValue> Session::Impl::agentAttribute(const Node& node, std::string_view name)
{
    const ItemState* item = processes.item(node.item);
    if (!item)
        return failed(AXError::invalidUIElement);
    if (name == "AXRole")
        return value(std::string(node.kind == NodeKind::agentWindow ? "AXWindow" : "AXGroup"));
    if (auto frame = frameAttribute(name, item->frame))
        return *frame;
    // The chain runs from window to group to the status item itself. The group is requested under
    // path {-1}, which cannot clash with a menu path because entry indexes start at 0.
    if (name == "AXChildren") {
        if (node.kind == NodeKind::agentGroup)
            return value(std::vector<AccessibilityElement>{element(node.item)});
        // The agent wraps each hosted item in a group of its own.
        const std::uint64_t group = tree.partOf(node.item, {-1}, false, Node{NodeKind::agentGroup, node.pid, node.item, {}, 0});
        return value(std::vector<AccessibilityElement>{element(group)});
    }
    return failed(AXError::attributeUnsupported);
}

AXResult<AXValue> Session::Impl::agentOverlayAttribute(std::string_view name)
{
    const Rect screen = mainDisplay().value_or(Display{}).bounds;
    if (name == "AXRole")
        return value(std::string("AXWindow"));
    if (auto frame = frameAttribute(name, screen))
        return *frame;
    if (name == "AXChildren") {
        // A screen-sized window over the whole bar: it covers every item, hosted or not.
        std::vector<AccessibilityElement> children;
        for (const Process& proc : processes)
            for (const ItemState& item : proc.items)
                children.push_back(element(item.node));
        return value(children);
    }
    return failed(AXError::attributeUnsupported);
}

AXError Session::Impl::perform(std::uint64_t id, std::string_view action)
{
    const Node* found = tree.find(id);
    if (!found)
        return AXError::invalidUIElement;
    const Node node = *found;

    if (node.kind == NodeKind::statusItem) {
        Process* proc = processes.byPid(node.pid);
        ItemState* item = processes.item(id);
        if (!proc || !item)
            return AXError::invalidUIElement;
        const ScenarioApplication* application = app(proc->appId);
        // The action name is checked before any refusal, so an unknown action gives
        // actionUnsupported even on an application that refuses presses.
        if (action != "AXPress" && action != "AXShowMenu")
            return AXError::actionUnsupported;
        if ((action == "AXPress" && application->refusesPress) || (action == "AXShowMenu" && application->refusesShowMenu))
            return AXError::cannotComplete;
        // An item not drawn has nowhere to open its menu.
        if (item->covered && !item->menuOpen)
            return AXError::cannotComplete;
        // Both actions toggle the menu. The result is success even when openMenu() had nothing to
        // open, as for an item without entries.
        if (item->menuOpen)
            closeMenu(*proc, *item);
        else
            openMenu(*proc, *item);
        return AXError::success;
    }

    if (node.kind == NodeKind::menuItem) {
        Process* proc = processes.byPid(node.pid);
        ItemState* item = processes.item(node.item);
        if (!proc || !item)
            return AXError::invalidUIElement;
        const ScenarioApplication* application = app(proc->appId);
        const ScenarioStatusItem& spec = application->items[item->spec];
        const ScenarioMenuItem* entry = menuEntry(spec, node.path);
        if (!entry)
            return AXError::invalidUIElement;
        if (action != "AXPick" && action != "AXPress")
            return AXError::actionUnsupported;
        if (application->picksFail || !entry->enabled || entry->separator)
            return AXError::cannotComplete;
        // An entry with a submenu is accepted but chooses nothing: no log line is written and the
        // menu stays open.
        if (!entry->submenu.empty())
            return AXError::success;
        log("menu entry chosen: " + application->name + " " + entry->title);
        closeMenu(*proc, *item);
        return AXError::success;
    }
    return AXError::actionUnsupported;
}

AccessibilityElement Session::systemWideElement()
{
    std::lock_guard lock(impl_->mutex);
    return impl_->element(AccessibilityNodes::systemWide);
}

AccessibilityElement Session::applicationElement(int pid)
{
    std::lock_guard lock(impl_->mutex);
    Impl& s = *impl_;
    // Reusing the known node makes repeated elements for one pid compare equal.
    if (const auto node = s.tree.application(pid))
        return s.element(*node);
    // Any pid gives an element; one without a process answers every query with an error.
    return s.element(s.tree.add(Node{NodeKind::application, pid, 0, {}, 0}));
}

AXResult<AXValue> Session::attribute(const AccessibilityElement& element, std::string_view name)
{
    std::lock_guard lock(impl_->mutex);
    Impl& s = *impl_;
    if (!s.scenario.trusted)
        return failed(AXError::apiDisabled);
    const auto node = s.nodeOf(element);
    // A handle from elsewhere is illegalArgument; one of ours whose node is gone gets
    // invalidUIElement from the lookup.
    if (!node)
        return failed(AXError::illegalArgument);
    return s.attribute(*node, name);
}

AXResult<AccessibilityElement> Session::elementAtPosition(const AccessibilityElement& systemWide, double x, double y)
{
    std::lock_guard lock(impl_->mutex);
    Impl& s = *impl_;
    if (!s.scenario.trusted)
        return AXResult<AccessibilityElement>::failed(AXError::apiDisabled);
    // An element of another session yields an empty optional, which never equals a node number, so
    // it fails here too.
    if (s.nodeOf(systemWide) != AccessibilityNodes::systemWide)
        return AXResult<AccessibilityElement>::failed(AXError::illegalArgument);
    const Point point{x, y};
    // Items are tried before the menus, and the first match in table order wins. This program's
    // own item can be found here, though the click methods skip it.
    for (const Process& proc : s.processes)
        for (const ItemState& item : proc.items)
            if (!item.covered && item.frame.contains(point))
                return AXResult<AccessibilityElement>::of(s.element(item.node));
    const auto screen = s.mainDisplay();
    const Session::Impl::BarGeometry bar = s.barGeometry();
    // The left edge is inside and the right edge outside, so a display without a housing, where
    // both are equal, matches nothing. With a housing from 600 to 800 and menus reaching 850, x
    // 700 misses the menus and x 820 hits them.
    const bool inHousing = point.x >= bar.housingLeft && point.x < bar.housingRight;
    const bool onMenus = point.x < bar.menusRight && !inHousing;
    if (screen && onMenus && Rect{screen->bounds.x, screen->bounds.y, screen->bounds.width, 24}.contains(point)) {
        // The front application's menus cover the left of the bar.
        for (const Process& proc : s.processes)
            if (const auto* application = s.app(proc.appId); application->activationPolicy == ActivationPolicy::regular) {
                // The front menu bar is a single fixed node, so its owner is recorded before the
                // element is handed out. Elements returned earlier share that node and change
                // owner with it.
                s.tree.setFrontMenuBar(proc.pid);
                return AXResult<AccessibilityElement>::of(s.element(AccessibilityNodes::frontMenuBar));
            }
    }
    return AXResult<AccessibilityElement>::failed(AXError::noValue);
}

std::optional<int> Session::pidOf(const AccessibilityElement& element)
{
    std::lock_guard lock(impl_->mutex);
    const auto node = impl_->nodeOf(element);
    if (!node)
        return std::nullopt;
    const Node* found = impl_->tree.find(*node);
    // The pid comes from the node alone, so an application element still reports its pid when no
    // such process runs.
    if (!found || found->kind == NodeKind::systemWide || found->pid == 0)
        return std::nullopt;
    return found->pid;
}

AXError Session::performAction(const AccessibilityElement& element, std::string_view action)
{
    return locked(*impl_, [&] {
        Impl& s = *impl_;
        if (!s.scenario.trusted)
            return AXError::apiDisabled;
        const auto node = s.nodeOf(element);
        return node ? s.perform(*node, action) : AXError::illegalArgument;
    });
}

bool Session::postLeftClick(Point point)
{
    return locked(*impl_, [&] {
        Impl& s = *impl_;
        s.log("click at " + std::to_string(static_cast<int>(point.x)) + "," + std::to_string(static_cast<int>(point.y)));
        // Observers hear of each click, whether or not it lands on an item.
        s.notifyKind(Impl::ObserverKind::globalMouse);
        for (Process& proc : s.processes)
            for (ItemState& item : proc.items)
                if (!item.covered && item.frame.contains(point) && proc.appId != selfAppID) {
                    if (item.menuOpen)
                        s.closeMenu(proc, item);
                    else
                        s.openMenu(proc, item);
                    return true;
                }
        return true;
    });
}

std::optional<std::vector<ScenarioMenuItem>> Session::pressItemAt(Point point)
{
    // The return type is spelled out because the body returns both a vector and nullopt.
    return locked(*impl_, [&]() -> std::optional<std::vector<ScenarioMenuItem>> {
        Impl& s = *impl_;
        for (Process& proc : s.processes)
            for (ItemState& item : proc.items)
                if (!item.covered && item.frame.contains(point) && proc.appId != selfAppID) {
                    s.notifyKind(Impl::ObserverKind::globalMouse);
                    // Unlike postLeftClick(), a press leaves an open menu open. The entries are
                    // returned as a copy, usable after the lock is released, and an item without a
                    // menu gives an empty list rather than nullopt.
                    s.openMenu(proc, item);
                    return s.app(proc.appId)->items[item.spec].menu;
                }
        return std::nullopt;
    });
}

std::optional<std::vector<ScenarioMenuItem>> Session::openMenuAt(Point point) const
{
    std::lock_guard lock(impl_->mutex);
    const Impl& s = *impl_;
    // Whether the item is covered is not asked, so a menu that is already open can still be found.
    for (const Process& proc : s.processes)
        for (const ItemState& item : proc.items)
            if (item.menuOpen && item.frame.contains(point) && proc.appId != selfAppID)
                return s.app(proc.appId)->items[item.spec].menu;
    return std::nullopt;
}

void Session::finishMenuAt(Point point, const std::vector<int>& path)
{
    locked(*impl_, [&] {
        Impl& s = *impl_;
        for (Process& proc : s.processes)
            for (ItemState& item : proc.items)
                if (item.frame.contains(point) && proc.appId != selfAppID) {
                    const ScenarioApplication* application = s.app(proc.appId);
                    // An empty path means the menu was dismissed without a choice. The menu is
                    // closed in either case.
                    if (const ScenarioMenuItem* entry = path.empty() ? nullptr : s.menuEntry(application->items[item.spec], path))
                        s.log("menu entry chosen: " + application->name + " " + entry->title);
                    s.closeMenu(proc, item);
                    return;
                }
    });
}

std::uint64_t Session::addAccessibilityObserver(int pid, AccessibilityCallback callback)
{
    std::lock_guard lock(impl_->mutex);
    // The counter is shared with the input observers, so the two kinds never receive the same id.
    const auto id = impl_->nextObserver++;
    impl_->axObservers[id] = {pid, std::move(callback), {}};
    impl_->registerLiveness(id);
    return id;
}

AXError Session::observeNotification(std::uint64_t observerId, const AccessibilityElement& element, std::string_view notification)
{
    std::lock_guard lock(impl_->mutex);
    Impl& s = *impl_;
    const auto observer = s.axObservers.find(observerId);
    const auto node = s.nodeOf(element);
    // The observer must be known before it is used below, and the node must still be in the tree,
    // not merely belong to this session.
    if (observer == s.axObservers.end() || !node || !s.tree.contains(*node))
        return AXError::invalidUIElement;
    // These are the two notifications that openMenu() and closeMenu() send.
    if (notification != "AXMenuOpened" && notification != "AXMenuClosed")
        return AXError::notificationUnsupported;
    // Registrations form a set, so asking twice for the same pair has no further effect.
    observer->second.registrations.emplace(*node, std::string(notification));
    return AXError::success;
}

void Session::removeAccessibilityObserver(std::uint64_t observerId)
{
    std::lock_guard lock(impl_->mutex);
    // Erasing the entry stops new notifications; ending its liveness also silences those already
    // queued for the main thread.
    impl_->axObservers.erase(observerId);
    impl_->endLiveness(observerId);
}

}  // namespace lilanbao::virtualmac
