/*
 * Filters the settings list and decides when the table and the preview need drawing. A search
 * fills a cache of search keys while it runs over the candidates, then prunes it. The draw methods
 * compare new presentations with the last ones handed in and store them before answering, so the
 * caller must then really draw.
 */
#include "features/item_list_state.h"

#include <algorithm>

namespace lilanbao {

void ItemListState::filter(const std::vector<BarItemPtr>& candidates, std::string_view query)
{
    rows_.clear();
    const text::SearchQuery parsed(query);
    for (const BarItemPtr& item : candidates)
        if (parsed.empty() || text::matches(keyOf(*item), parsed))
            rows_.push_back(item);
    // An empty query marks no key as seen, so pruning after it could throw the whole cache away.
    if (!parsed.empty())
        forgetUnseenKeys(candidates.size());
}

const text::SearchKey& ItemListState::keyOf(const BarItem& item)
{
    // The returned reference survives the adding of other keys but not the removal of its own, so
    // pruning waits until the loop is done.
    auto found = keys_.find(item.key);
    if (found == keys_.end() || found->second.title != item.title || found->second.owner != item.owner
        || found->second.bundleID != item.bundleID) {
        Searchable made{item.title, item.owner, item.bundleID, text::SearchKey({item.title, item.owner}, {item.bundleID})};
        found = keys_.insert_or_assign(item.key, std::move(made)).first;
    }
    found->second.seen = true;
    return found->second.key;
}

// Keys of items that left the list would pile up over a long session; they are dropped once they
// outnumber the largest list searched (the 全部 section), so a switch between sections remakes none.
void ItemListState::forgetUnseenKeys(std::size_t candidates)
{
    largestList_ = std::max(largestList_, candidates);
    // With a largest list of 100 the limit is 264: at 265 keys, those not seen in this search are
    // dropped.
    if (keys_.size() > 2 * largestList_ + 64) {
        std::erase_if(keys_, [](const auto& entry) { return !entry.second.seen; });
        largestList_ = candidates;
    }
    for (auto& [key, searchable] : keys_)
        searchable.seen = false;
}

std::optional<std::size_t> ItemListState::rowOf(std::string_view key) const
{
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row]->key == key)
            return row;
    return std::nullopt;
}

ItemListState::Redraw ItemListState::drawTable(std::vector<ItemPresentation> presentations, int section, const std::string& query)
{
    const bool filterChanged = tableSection_ != section || tableQuery_ != query;
    // A forgotten table differs even from an empty list, so it is redrawn, with the selection kept
    // if the filter is the same.
    if (table_ == presentations && !filterChanged)
        return Redraw::none;
    table_ = std::move(presentations);
    tableSection_ = section;
    tableQuery_ = query;
    return filterChanged ? Redraw::clearSelection : Redraw::keepSelection;
}

bool ItemListState::drawPreview(std::vector<ItemPresentation> presentations)
{
    if (preview_ == presentations)
        return false;
    preview_ = std::move(presentations);
    return true;
}

}  // namespace lilanbao
