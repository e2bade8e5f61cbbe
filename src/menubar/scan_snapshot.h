#pragma once

#include "menubar/bar_item.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace lilanbao {

// The menu bar as the last scan saw it, left to right: the scanned items, the switched-off icons
// of running applications kept from the scan before, and placeholders for applications without an
// icon in the menu bar. Features are given it read-only; the refresh is the one writer.
class ScanSnapshot {
public:
    const std::vector<BarItemPtr>& items() const { return items_; }
    bool empty() const { return items_.empty(); }

    // The scan the list comes from (its generation number); 0 before the first.
    std::int64_t generation() const { return generation_; }

    // Whether the system drew the item when it was scanned (the hit test at its centre found
    // it); for items the scan did not look at (placeholders, kept switched-off icons), true.
    bool drawn(const BarItem& item) const { return !undrawn_.contains(item.key); }

    // The rest of what the same scan read, left to right: the system's own items and those of
    // processes without a bundle identifier. No switch hides them, but they take room in the bar.
    const std::vector<BarItemPtr>& unmanaged() const { return unmanaged_; }

    // A new scan's list replaces the last; `undrawn` the keys of its items the system did not draw.
    void replace(std::vector<BarItemPtr> items, std::int64_t generation = 0, std::set<std::string> undrawn = {},
                 std::vector<BarItemPtr> unmanaged = {})
    {
        items_ = std::move(items);
        generation_ = generation;
        undrawn_ = std::move(undrawn);
        unmanaged_ = std::move(unmanaged);
    }
    void clear()
    {
        items_.clear();
        undrawn_.clear();
        unmanaged_.clear();
    }
    // Icons found outside a scan (the first icon of an added application) take the place of the
    // same icons or of their application's placeholder; the list stays ordered left to right.
    void adopt(const std::vector<BarItemPtr>& found);

private:
    std::vector<BarItemPtr> items_;
    std::vector<BarItemPtr> unmanaged_;
    std::int64_t generation_ = 0;
    std::set<std::string> undrawn_;
};

}  // namespace lilanbao
