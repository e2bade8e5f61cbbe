#pragma once

#include "features/item_presentation.h"
#include "menubar/bar_item.h"
#include "text/search_keys.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lilanbao {

// The settings list as the window shows it: the rows that pass the section and the search, and
// what the table and the preview last drew, so a refresh that changes nothing redraws nothing.
// Qt-free; the controller renders from it.
class ItemListState {
public:
    // Keeps the candidates that the search finds, in their order. An empty query keeps them all.
    // Search keys are made once per item and remade only when its names change, never per keystroke.
    void filter(const std::vector<BarItemPtr>& candidates, std::string_view query);

    const std::vector<BarItemPtr>& rows() const { return rows_; }
    std::optional<std::size_t> rowOf(std::string_view key) const;

    // What the table must do for these presentations under this section and query.
    enum class Redraw { none, keepSelection, clearSelection };
    Redraw drawTable(std::vector<ItemPresentation> presentations, int section, const std::string& query);
    bool tableDrawn() const { return table_.has_value(); }
    // The next drawTable redraws whatever it is given, e.g. to put back a row whose change was refused.
    void forgetTable() { table_.reset(); }

    // True when the preview must be redrawn for these presentations.
    bool drawPreview(std::vector<ItemPresentation> presentations);

private:
    struct Searchable {
        std::string title;
        std::string owner;
        std::string bundleID;
        text::SearchKey key;
        bool seen = false;
    };
    const text::SearchKey& keyOf(const BarItem& item);
    void forgetUnseenKeys(std::size_t candidates);

    std::vector<BarItemPtr> rows_;
    std::unordered_map<std::string, Searchable> keys_;  // by item key
    std::optional<std::vector<ItemPresentation>> table_;
    std::optional<std::vector<ItemPresentation>> preview_;
    std::size_t largestList_ = 0;
    int tableSection_ = -1;
    std::string tableQuery_;
};

}  // namespace lilanbao
