/*
 * Keeps accessibility nodes in one table by numeric id, with side indexes that lead to an id from
 * an item's parts, its window or a pid. A few nodes sit at fixed ids, while added ones draw theirs
 * from a counter. Removing an item clears table and indexes together, so no index entry outlives
 * its node.
 */
#include "platform/virtualmac/accessibility_nodes.h"

namespace lilanbao::virtualmac {

AccessibilityNodes::AccessibilityNodes()
{
    nodes_[systemWide] = Node{NodeKind::systemWide, 0, 0, {}, 0};
    nodes_[agentOverlay] = Node{NodeKind::agentOverlay, 0, 0, {}, 0};
}

std::uint64_t AccessibilityNodes::add(Node node)
{
    const std::uint64_t id = next_++;
    nodes_.emplace(id, std::move(node));
    return id;
}

const Node* AccessibilityNodes::find(std::uint64_t id) const
{
    const auto found = nodes_.find(id);
    return found != nodes_.end() ? &found->second : nullptr;
}

void AccessibilityNodes::setFrontMenuBar(int pid)
{
    nodes_[frontMenuBar] = Node{NodeKind::frontMenuBar, pid, 0, {}, 0};
}

void AccessibilityNodes::setAgentOverlayOwner(int pid)
{
    nodes_[agentOverlay].pid = pid;
}

// Repeated calls with the same item, path and menu flag return the same id, and `made` is then
// ignored. After `removeItem` the part gets a new id.
std::uint64_t AccessibilityNodes::partOf(std::uint64_t item, const std::vector<int>& path, bool isMenu, const Node& made)
{
    auto key = std::make_tuple(item, path, isMenu);
    if (const auto found = parts_.find(key); found != parts_.end())
        return found->second;
    const std::uint64_t id = add(made);
    parts_.emplace(std::move(key), id);
    return id;
}

void AccessibilityNodes::removeItem(std::uint64_t item)
{
    nodes_.erase(item);
    for (auto it = parts_.begin(); it != parts_.end();) {
        if (std::get<0>(it->first) == item) {
            // The node goes first, because its id is read from the index entry erased next.
            nodes_.erase(it->second);
            it = parts_.erase(it);
        } else {
            ++it;
        }
    }
    if (const auto window = agentWindows_.find(item); window != agentWindows_.end()) {
        nodes_.erase(window->second);
        agentWindows_.erase(window);
    }
}

std::optional<std::uint64_t> AccessibilityNodes::application(int pid) const
{
    const auto found = applications_.find(pid);
    return found != applications_.end() ? std::optional(found->second) : std::nullopt;
}

}  // namespace lilanbao::virtualmac
