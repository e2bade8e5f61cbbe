/*
 * Turns items into comparable values in the given order, looking up each section in the settings,
 * so a changed position shows as a difference.
 */
#include "features/item_presentation.h"

#include "layout/positions.h"

namespace lilanbao {

std::vector<ItemPresentation> presentationsOf(const Settings& settings, const std::vector<BarItemPtr>& items)
{
    std::vector<ItemPresentation> rows;
    rows.reserve(items.size());
    for (const BarItemPtr& item : items)
        rows.push_back({item->key, item->title, item->owner, item->bundleID, section(settings, *item), item->isPlaceholder});
    return rows;
}

}  // namespace lilanbao
