/*
 * Merges newly found icons into the list: outdated entries go first, then the new ones are
 * appended and the whole is sorted by left edge.
 */
#include "menubar/scan_snapshot.h"

#include <algorithm>
#include <set>
#include <string>

namespace lilanbao {

void ScanSnapshot::adopt(const std::vector<BarItemPtr>& found)
{
    std::set<std::string> keys;
    std::set<std::string> bundles;
    for (const BarItemPtr& item : found) {
        keys.insert(item->key);
        bundles.insert(item->bundleID);
    }
    // A placeholder goes as soon as its application has any icon, though their keys differ.
    std::erase_if(items_, [&](const BarItemPtr& item) {
        return keys.contains(item->key) || (item->isPlaceholder && bundles.contains(item->bundleID));
    });
    items_.insert(items_.end(), found.begin(), found.end());
    std::stable_sort(items_.begin(), items_.end(), [](const BarItemPtr& a, const BarItemPtr& b) { return a->frame.x < b->frame.x; });
}

}  // namespace lilanbao
