/*
 * Turns the collected items, their grouping and a width limit into what the drawer shows: a tab
 * list, the items of the selected tab and the grid size. A call to update rebuilds this state and
 * compares a text signature with the one from the previous call, so its result tells the caller
 * whether to redraw. The selected tab is held as an id in filterID_, which selectTab changes and
 * the next update applies. The remaining methods derive labels, height and texts from the stored
 * state.
 */
#include "drawer/drawer_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lilanbao {

bool DrawerModel::update(std::vector<BarItemPtr> items, CollectionOrganization organization, std::map<std::string, std::string> groupKeys,
                         int pending, double maxWidthGiven, std::vector<BarItemPtr> overflow)
{
    source_ = std::move(items);
    overflow_ = std::move(overflow);
    organization_ = std::move(organization);
    groupKeys_ = std::move(groupKeys);
    pendingCount_ = pending;

    // Clamping comes first because the columns follow from the clamped width: 420 gives (420 - 24)
    // / 64 = 6 columns, 240 gives 3.
    targetWidth_ = std::clamp(maxWidthGiven, minWidth, maxWidth);
    columns_ = std::max(3, static_cast<int>((targetWidth_ - 24) / rowHeight));

    tabIDs_ = {""};
    for (const CollectionGroup& group : organization_.groups)
        tabIDs_.push_back(group.id);
    if (!organization_.groups.empty())
        tabIDs_.emplace_back(ungroupedTabID);
    if (!overflow_.empty())
        tabIDs_.emplace_back(overflowTabID);
    // A selected group that was deleted, or an overflow tab that has emptied, falls back to the
    // empty id, the tab of all collected items.
    if (std::find(tabIDs_.begin(), tabIDs_.end(), filterID_) == tabIDs_.end())
        filterID_.clear();

    // One group lookup per item serves both the selected tab and the signature.
    displayed_.clear();
    std::string signature;
    signature.reserve(64 + source_.size() * 48);
    const auto field = [&signature](std::string_view text) {
        signature.append(text);
        signature.push_back('\x1f');  // unit separator: cannot occur inside the fields' meaning
    };
    field(filterID_);
    field(std::to_string(pendingCount_));
    // The fraction is dropped, so 300.2 and 300.9 count as the same width. The column count cannot
    // differ between them, as it steps only at whole widths such as 280 and 344.
    field(std::to_string(static_cast<long long>(targetWidth_)));
    for (const std::string& id : tabIDs_)
        field(id);
    // A renamed group keeps its id, so the name must be in the signature for the tab to be
    // relabelled.
    for (const CollectionGroup& group : organization_.groups)
        field(group.name);
    // What a cell shows of its item: its name, its title (the tool tip) and its icon, which
    // compares by identity, so the image's address stands for it.
    const auto shows = [&signature](const BarItem& item) {
        signature.append(item.key).append("|").append(item.owner).append("|").append(item.title).append("|");
        if (item.icon)
            signature.append(std::to_string(reinterpret_cast<std::uintptr_t>(&item.icon->image())));
        signature.push_back('|');
    };
    for (const BarItemPtr& item : source_) {
        // An item without an entry in groupKeys_ is looked up by its bundle id instead.
        const auto key = groupKeys_.find(item->bundleID);
        const auto group = organization_.groupID(key != groupKeys_.end() ? key->second : item->bundleID);
        const bool shown = filterID_.empty() || (filterID_ == ungroupedTabID ? !group : group == filterID_);
        if (shown)
            displayed_.push_back(item);
        shows(*item);
        field(group.value_or(""));
    }
    // Overflow icons appear in their own tab and not among all items, yet they enter the signature
    // whichever tab is selected, because that tab's label carries their count.
    for (const BarItemPtr& item : overflow_) {
        if (filterID_ == overflowTabID)
            displayed_.push_back(item);
        shows(*item);
        field(overflowTabID);
    }
    // A partly filled row counts whole: 13 items in 6 columns need 3 rows, 192 high. An empty tab
    // keeps the height of one row.
    const double rows = std::ceil(static_cast<double>(displayed_.size()) / columns_);
    gridHeight_ = std::max(rowHeight * rows, rowHeight);

    if (signature == lastSignature_)
        return false;
    // The lists and geometry above are already replaced even when the result is false; only the
    // redraw is spared.
    lastSignature_ = std::move(signature);
    return true;
}

bool DrawerModel::selectTab(std::size_t index)
{
    if (index >= tabIDs_.size())
        return false;
    // displayed_ still holds the old tab's items until the next update, whose signature then
    // differs through the filter id.
    filterID_ = tabIDs_[index];
    return true;
}

std::vector<std::string> DrawerModel::tabLabels() const
{
    std::vector<std::string> labels;
    // Labels keep the order of tabIDs_, so a label's position is the index selectTab expects.
    for (const std::string& id : tabIDs_) {
        if (id.empty()) {
            labels.emplace_back("全部");
        } else if (id == ungroupedTabID) {
            labels.emplace_back(ungroupedName);
        } else if (id == overflowTabID) {
            labels.push_back(std::string(overflowTabName) + " " + std::to_string(overflow_.size()));
        } else {
            const auto group = std::find_if(organization_.groups.begin(), organization_.groups.end(),
                                            [&](const CollectionGroup& g) { return g.id == id; });
            labels.push_back(group != organization_.groups.end() ? group->name : std::string());
        }
    }
    return labels;
}

std::size_t DrawerModel::selectedTab() const
{
    const auto it = std::find(tabIDs_.begin(), tabIDs_.end(), filterID_);
    return it == tabIDs_.end() ? 0 : static_cast<std::size_t>(it - tabIDs_.begin());
}

double DrawerModel::height() const
{
    // Beyond 202 the grid stops adding height: three rows give 192 + 44 + 38 = 274, four or more
    // give 284.
    return std::min(gridHeight_, maxVisibleGridHeight) + topMargin + footerHeight;
}

std::string DrawerModel::emptyText() const
{
    if (filterID_ == overflowTabID)
        return "菜单栏放得下所有显示的图标";
    return source_.empty() ? "还没有收纳图标" : "这个分组还没有图标";
}

std::string DrawerModel::summaryText() const
{
    return std::to_string(displayed_.size()) + " 个图标";
}

std::string DrawerModel::arrivalsTitle() const
{
    return "待整理 " + std::to_string(pendingCount_);
}

}  // namespace lilanbao
