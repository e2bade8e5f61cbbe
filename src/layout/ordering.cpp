/*
 * Sorts menu bar items by the saved drawer order and writes new orders back. ranksOf matches each
 * item to an index in the saved order, and the sorting functions as well as saveReorderedItems
 * work from those ranks. The saved order may name icons that are not present now, and saving a
 * reordering keeps such entries. Reading leaves the settings alone; the last three functions
 * change the active profile.
 */
#include "layout/ordering.h"

#include "layout/positions.h"
#include "text/unicode.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace lilanbao {
namespace {

// Positions of the entries of an order: exact entries and, separately, their bundle parts.
// First occurrence wins in both.
struct OrderIndex {
    // Both maps hold views into the order's strings, so the order must outlive the index and stay
    // unchanged meanwhile.
    std::unordered_map<std::string_view, int> exact;
    std::unordered_map<std::string_view, int> bundle;

    explicit OrderIndex(const std::vector<std::string>& order)
    {
        exact.reserve(order.size());
        bundle.reserve(order.size());
        // For the order "a|1", "b", "a|2" the exact positions are 0, 1 and 2, while the bundle "a"
        // gets 0 and "b" gets 1.
        for (int i = 0; i < static_cast<int>(order.size()); ++i) {
            exact.try_emplace(order[static_cast<std::size_t>(i)], i);
            bundle.try_emplace(bundlePart(order[static_cast<std::size_t>(i)]), i);
        }
    }

    std::optional<int> exactPosition(std::string_view key) const
    {
        const auto it = exact.find(key);
        return it == exact.end() ? std::nullopt : std::optional<int>(it->second);
    }
};

// Ranks in item order; absent for unranked items.
std::vector<std::optional<int>> ranksOf(const std::vector<BarItemPtr>& items, const std::vector<std::string>& order)
{
    const OrderIndex index(order);
    std::unordered_map<std::string_view, int> itemsPerBundle;
    for (const BarItemPtr& item : items)
        ++itemsPerBundle[item->bundleID];

    std::vector<std::optional<int>> ranks;
    ranks.reserve(items.size());
    for (const BarItemPtr& item : items) {
        // An exact key match wins. Failing that, a placeholder, a pending item or the only item of
        // its bundle may take the bundle's first position, so its place survives a changed key.
        // Where a bundle has several items, none borrows a sibling's entry; they share the rank of
        // the bundle's placeholder entry or, after that, its pending entry.
        if (auto exact = index.exactPosition(item->key)) {
            ranks.push_back(exact);
        } else if (item->isPlaceholder || item->isPending || itemsPerBundle[item->bundleID] == 1) {
            const auto it = index.bundle.find(item->bundleID);
            ranks.push_back(it == index.bundle.end() ? std::nullopt : std::optional<int>(it->second));
        } else if (auto saved = index.exactPosition(BarItem::placeholderKey(item->bundleID))) {
            ranks.push_back(saved);
        } else {
            ranks.push_back(index.exactPosition(BarItem::pendingKey(item->bundleID)));
        }
    }
    return ranks;
}

struct SortEntry {
    int rank;
    std::string key;  // scalar-order key, only filled when sorting by key
    std::size_t position;
    BarItemPtr item;
};

std::vector<BarItemPtr> sortedEntries(std::vector<SortEntry>& entries, bool byKey)
{
    // std::sort is not stable, so the original position is the last criterion; it keeps items of
    // equal rank in the order they came in.
    std::sort(entries.begin(), entries.end(), [byKey](const SortEntry& a, const SortEntry& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (byKey && a.key != b.key)
            return a.key < b.key;
        return a.position < b.position;
    });
    std::vector<BarItemPtr> result;
    result.reserve(entries.size());
    for (SortEntry& entry : entries)
        result.push_back(std::move(entry.item));
    return result;
}

std::vector<BarItemPtr> sortedByRank(const std::vector<BarItemPtr>& items, const std::vector<std::string>& order, bool thenByKey)
{
    const auto ranks = ranksOf(items, order);
    std::vector<SortEntry> entries;
    entries.reserve(items.size());
    // Unranked items get INT_MAX and land behind all ranked ones: ranks 1, none, 0 put the third
    // item first, then the first, then the second.
    for (std::size_t i = 0; i < items.size(); ++i)
        entries.push_back({ranks[i].value_or(INT_MAX), thenByKey ? text::scalarOrderKey(items[i]->key) : std::string(), i, items[i]});
    return sortedEntries(entries, thenByKey);
}

std::vector<BarItemPtr> sortedByKey(std::vector<BarItemPtr> items)
{
    std::vector<SortEntry> entries;
    entries.reserve(items.size());
    // Braced initialization runs left to right, so the key is read before the item is moved away.
    for (std::size_t i = 0; i < items.size(); ++i)
        entries.push_back({0, text::scalarOrderKey(items[i]->key), i, std::move(items[i])});
    return sortedEntries(entries, true);
}

}  // namespace

std::map<std::string, int> savedRanks(const std::vector<BarItemPtr>& items, const std::vector<std::string>& order)
{
    const auto ranks = ranksOf(items, order);
    std::map<std::string, int> result;
    // Unranked items are left out, and among items with the same key the first one's rank is kept.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (ranks[i])
            result.emplace(items[i]->key, *ranks[i]);
    return result;
}

std::vector<BarItemPtr> orderedItems(const std::vector<BarItemPtr>& items, const std::vector<std::string>& order)
{
    return sortedByRank(items, order, /*thenByKey=*/false);
}

std::vector<BarItemPtr> collectedItems(const Settings& settings, const std::vector<BarItemPtr>& items,
                                       const std::set<std::string>& excluding)
{
    std::vector<BarItemPtr> collected;
    // Pending items are skipped here; layoutItems takes them as a separate list.
    for (const BarItemPtr& item : items)
        if (!item->isPending && !excluding.contains(item->bundleID) && section(settings, *item) == positionCollected)
            collected.push_back(item);
    // Sorting by key and then stably by rank is one sort by (rank, key).
    return sortedByRank(collected, activeProfile(settings).collectedOrder, /*thenByKey=*/true);
}

std::vector<BarItemPtr> layoutItems(const Settings& settings, const std::vector<BarItemPtr>& items,
                                    const std::optional<std::string_view>& section, const std::vector<BarItemPtr>& collected,
                                    const std::vector<BarItemPtr>& pending)
{
    // An absent section equals none of the three positions, so it passes every early return and
    // yields the full list at the end.
    if (section == positionCollected)
        return collected;

    std::vector<BarItemPtr> shown;
    std::vector<BarItemPtr> hidden;
    for (const BarItemPtr& item : items) {
        if (isExcluded(settings, item->bundleID))
            continue;
        // Qualified because the parameter named section hides the function.
        const std::string position = lilanbao::section(settings, *item);
        // Whatever is neither hidden nor collected counts as shown, in the order the items came
        // in.
        if (position == positionHidden)
            hidden.push_back(item);
        else if (position != positionCollected)
            shown.push_back(item);
    }
    if (section == positionShown)
        return shown;
    // Hidden items are sorted by key alone, whatever order the scan gave.
    hidden = sortedByKey(std::move(hidden));
    if (section == positionHidden)
        return hidden;

    std::vector<BarItemPtr> all = std::move(shown);
    all.insert(all.end(), collected.begin(), collected.end());
    all.insert(all.end(), hidden.begin(), hidden.end());
    all.insert(all.end(), pending.begin(), pending.end());
    return all;
}

void saveReorderedItems(Settings& settings, const std::vector<BarItemPtr>& items)
{
    std::vector<std::string>& order = activeProfile(settings).collectedOrder;
    const auto ranks = ranksOf(items, order);
    // A slot is a place in the saved order that one of the items holds. Slots are refilled in the
    // new sequence while entries of absent icons keep their places: order A, X, B with items B, A
    // becomes B, X, A.
    std::vector<bool> slots(order.size(), false);
    for (const auto& rank : ranks)
        if (rank)
            slots[static_cast<std::size_t>(*rank)] = true;
    std::unordered_map<std::string_view, bool> keySet;
    for (const BarItemPtr& item : items)
        keySet.emplace(item->key, true);

    std::vector<std::string> rewritten;
    rewritten.reserve(order.size() + items.size());
    std::size_t next = 0;
    for (std::size_t j = 0; j < order.size(); ++j) {
        if (slots[j]) {
            // Items are taken in sequence, not by their own rank; this is what applies the new
            // order.
            if (next < items.size())
                rewritten.push_back(items[next++]->key);
        } else if (!keySet.contains(order[j])) {
            // Reached only by entries that are not slots. A repeat of an item's key is dropped,
            // since only its first occurrence became a slot and the item is written there or
            // elsewhere.
            rewritten.push_back(order[j]);
        }
    }
    // Items left over had no rank or shared a slot with another item; they go to the end.
    for (; next < items.size(); ++next)
        rewritten.push_back(items[next]->key);
    order = std::move(rewritten);
}

void setCollectedOrder(Settings& settings, std::vector<std::string> order)
{
    // Replaces the whole order, including entries of absent icons, which saveReorderedItems would
    // keep.
    activeProfile(settings).collectedOrder = std::move(order);
}

void appendNewlyCollected(Settings& settings, const std::vector<BarItemPtr>& items, const std::vector<BarItemPtr>& before)
{
    // Computed from the settings as they are now, so the caller changes positions first and passes
    // the list from before that change.
    const std::vector<BarItemPtr> now = collectedItems(settings, items, {});
    std::set<std::string> beforeKeys;
    std::set<std::string> nowKeys;
    for (const BarItemPtr& item : before)
        beforeKeys.insert(item->key);
    for (const BarItemPtr& item : now)
        nowKeys.insert(item->key);
    std::vector<BarItemPtr> order;
    // Icons still collected keep their earlier sequence and new ones follow: B, A before and A, B,
    // C now give B, A, C.
    for (const BarItemPtr& item : before)
        if (nowKeys.contains(item->key))
            order.push_back(item);
    for (const BarItemPtr& item : now)
        if (!beforeKeys.contains(item->key))
            order.push_back(item);
    saveReorderedItems(settings, order);
}

}  // namespace lilanbao
