#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace lilanbao::virtualmac {

enum class NodeKind {
    systemWide,
    application,
    extrasMenuBar,
    group,
    statusItem,
    menu,
    menuItem,
    agentWindow,
    agentGroup,
    agentOverlay,
    frontMenuBar,
};

struct Node {
    NodeKind kind = NodeKind::systemWide;
    int pid = 0;
    std::uint64_t item = 0;  // the status item a menu, menu item or agent window belongs to
    std::vector<int> path;   // menu entry indices from the item's root menu
    int level = 0;           // group nesting level, from 1
};

// The nodes of the accessibility tree, by id. An element handed out names a node id; it stays
// valid while the node does and fails as invalid after. Ids are never reused. Not thread-safe:
// the session uses it under its lock.
class AccessibilityNodes {
public:
    static constexpr std::uint64_t systemWide = 1;
    static constexpr std::uint64_t frontMenuBar = 2;
    static constexpr std::uint64_t agentOverlay = 3;

    AccessibilityNodes();

    std::uint64_t add(Node node);
    const Node* find(std::uint64_t id) const;
    bool contains(std::uint64_t id) const { return nodes_.contains(id); }
    void remove(std::uint64_t id) { nodes_.erase(id); }
    // The front application's menu bar answers for `pid` now; the agent's overlay belongs to `pid`.
    void setFrontMenuBar(int pid);
    void setAgentOverlayOwner(int pid);

    // The node for a part of a status item (its menu, a menu entry, the group the menu bar
    // agent wraps it in), made on first use and kept until the item leaves, so the same part is
    // always the same element. `made` is the node to add when there is none yet.
    std::uint64_t partOf(std::uint64_t item, const std::vector<int>& path, bool isMenu, const Node& made);
    // Removes a status item's node with all its parts and its agent window.
    void removeItem(std::uint64_t item);

    void setAgentWindow(std::uint64_t item, std::uint64_t window) { agentWindows_[item] = window; }
    const std::map<std::uint64_t, std::uint64_t>& agentWindows() const { return agentWindows_; }

    void setApplication(int pid, std::uint64_t node) { applications_[pid] = node; }
    void removeApplication(int pid) { applications_.erase(pid); }
    std::optional<std::uint64_t> application(int pid) const;

private:
    std::map<std::uint64_t, Node> nodes_;
    std::uint64_t next_ = 100;
    std::map<std::tuple<std::uint64_t, std::vector<int>, bool>, std::uint64_t> parts_;
    std::map<std::uint64_t, std::uint64_t> agentWindows_;  // item node -> window node
    std::map<int, std::uint64_t> applications_;            // pid -> application node
};

}  // namespace lilanbao::virtualmac
