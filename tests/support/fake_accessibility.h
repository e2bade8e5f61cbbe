/*
 * Answers accessibility calls from nodes kept in one vector, where a node's id is its index. A
 * test builds the tree with add() and addChild() and passes out element(), whose handle carries
 * only the id; copyAttributeValue() and performAction() turn that id back into the node. Nothing
 * is copied into the handle, so a later change through node() shows in elements already given out.
 */
#pragma once

#include "platform/accessibility.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lilanbao::testing {

// A hand-built accessibility tree for shapes a real application may present but the virtual
// Mac never does (an item with two children, a role that is not a menu item, ...). Nodes are
// numbered; attributes are set per node; actions answer from a table and are recorded.
class FakeAccessibility final : public Accessibility {
public:
    struct Node {
        // std::less<> lets find() and contains() take the std::string_view of a call without
        // building a std::string.
        std::map<std::string, AXValue, std::less<>> attributes;
        std::vector<int> children;
        std::map<std::string, AXError, std::less<>> actionResults;  // missing: success
    };

    int add(std::map<std::string, AXValue, std::less<>> attributes = {})
    {
        // Nodes are never removed, so an id stays valid for the life of the tree.
        nodes_.push_back({std::move(attributes), {}, {}});
        return static_cast<int>(nodes_.size()) - 1;
    }
    int addChild(int parent, std::map<std::string, AXValue, std::less<>> attributes = {})
    {
        // The child is added before the parent is looked up, since push_back may move the nodes
        // and leave an earlier reference dangling. With only node 0 present, addChild(0) returns 1
        // and node 0 then lists {1}.
        const int child = add(std::move(attributes));
        nodes_[static_cast<std::size_t>(parent)].children.push_back(child);
        return child;
    }
    // The reference lasts only until the next add() or addChild(); keep the id instead. An id
    // outside the tree is not checked.
    Node& node(int id) { return nodes_[static_cast<std::size_t>(id)]; }
    AccessibilityElement element(int id) const { return AccessibilityElement(std::make_shared<Handle>(id)); }
    // The cast is unchecked, so the element must come from element().
    static int idOf(const AccessibilityElement& element) { return static_cast<const Handle*>(element.handle())->id; }

    std::vector<std::pair<int, std::string>> performed;

    bool isProcessTrusted() const override { return true; }
    bool isProcessTrustedWithPrompt() override { return true; }
    AccessibilityElement systemWideElement() override { return {}; }
    AccessibilityElement applicationElement(int) override { return {}; }
    void setMessagingTimeout(const AccessibilityElement&, double) override {}
    AXResult<AXValue> copyAttributeValue(const AccessibilityElement& element, std::string_view attribute) override
    {
        const Node& n = node(idOf(element));
        // The children are built from the ids unless the test set "AXChildren" itself, which then
        // wins, for instance to present an odd value. A node without children answers with an
        // empty list, not with noValue.
        if (attribute == "AXChildren" && !n.attributes.contains(attribute)) {
            std::vector<AccessibilityElement> children;
            for (const int child : n.children)
                children.push_back(this->element(child));
            return AXResult<AXValue>::of(children);
        }
        const auto found = n.attributes.find(attribute);
        if (found == n.attributes.end())
            return AXResult<AXValue>::failed(AXError::noValue);
        return AXResult<AXValue>::of(found->second);
    }
    AXResult<AccessibilityElement> copyElementAtPosition(const AccessibilityElement&, float, float) override
    {
        return AXResult<AccessibilityElement>::failed(AXError::noValue);
    }
    std::optional<int> pid(const AccessibilityElement&) override { return std::nullopt; }
    AXError performAction(const AccessibilityElement& element, std::string_view action) override
    {
        // Recorded before the result is looked up, so actions set to fail are listed too, in call
        // order.
        performed.emplace_back(idOf(element), std::string(action));
        const Node& n = node(idOf(element));
        const auto found = n.actionResults.find(action);
        return found == n.actionResults.end() ? AXError::success : found->second;
    }
    std::unique_ptr<AccessibilityObserver> createObserver(int, AccessibilityCallback) override { return nullptr; }

private:
    struct Handle final : AccessibilityElement::Handle {
        explicit Handle(int identifier)
            : id(identifier)
        {
        }
        bool sameElement(const AccessibilityElement::Handle& other) const override
        {
            // Each element() call makes a new handle, so equality goes by id: two elements for
            // node 3 are the same. A handle of another type makes the cast null and compares
            // unequal.
            const auto* fake = dynamic_cast<const Handle*>(&other);
            return fake && fake->id == id;
        }
        int id;
    };
    std::vector<Node> nodes_;
};

}  // namespace lilanbao::testing
