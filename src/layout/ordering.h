#pragma once

#include "menubar/bar_item.h"
#include "settings/item_key.h"
#include "settings/settings.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao {

// Rank of each item in a stored order, keyed by item key. Exact key first; a placeholder,
// pending item or an application's only item falls back to the first entry of its bundle; an
// item of an application with several items to "<bundle>|saved|0", then "<bundle>|pending|0".
std::map<std::string, int> savedRanks(const std::vector<BarItemPtr>& items, const std::vector<std::string>& order);

// The items stably sorted by rank; unranked items keep their relative order at the end.
std::vector<BarItemPtr> orderedItems(const std::vector<BarItemPtr>& items, const std::vector<std::string>& order);

// The collected items of the active profile in drawer order: by rank, then by key; never
// pending items; placeholders included.
std::vector<BarItemPtr> collectedItems(const Settings& settings, const std::vector<BarItemPtr>& items,
                                       const std::set<std::string>& excluding);

// The item list for a position filter (absent: all positions): shown items in menu bar order,
// then `collected`, then hidden items by key, then `pending`.
std::vector<BarItemPtr> layoutItems(const Settings& settings, const std::vector<BarItemPtr>& items,
                                    const std::optional<std::string_view>& section, const std::vector<BarItemPtr>& collected,
                                    const std::vector<BarItemPtr>& pending);

// Writes a user's new order: the items take over, in their new order, the slots they held;
// entries of absent items keep their places; items without a slot go to the end.
void saveReorderedItems(Settings& settings, const std::vector<BarItemPtr>& items);

void setCollectedOrder(Settings& settings, std::vector<std::string> order);

// After positions changed: the items collected `before` keep their order, the newly collected
// ones follow, and that becomes the saved order.
void appendNewlyCollected(Settings& settings, const std::vector<BarItemPtr>& items, const std::vector<BarItemPtr>& before);

}  // namespace lilanbao
