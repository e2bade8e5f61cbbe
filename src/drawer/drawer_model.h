#pragma once

#include "menubar/bar_item.h"
#include "settings/collection_organization.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao {

// Tab id of the items without a group; never stored in a document.
inline constexpr std::string_view ungroupedTabID = "__ungrouped";
// Tab id of the icons set to 显示 that the menu bar has no room for; shown only while there are some.
inline constexpr std::string_view overflowTabID = "__overflow";
inline constexpr std::string_view overflowTabName = "放不下";

// The drawer's content without any drawing: which items the selected tab shows, the tabs, the
// grid geometry, and the signature that tells whether anything visible changed.
class DrawerModel {
public:
    static constexpr double rowHeight = 64;
    static constexpr double maxVisibleGridHeight = 202;
    static constexpr double topMargin = 44;
    static constexpr double footerHeight = 38;
    static constexpr double minWidth = 240;
    static constexpr double maxWidth = 420;

    // Stores the inputs and recomputes; true when the signature changed (a redraw is due).
    // `overflow`: shown icons the menu bar has no room for, listed in a tab of their own.
    bool update(std::vector<BarItemPtr> items, CollectionOrganization organization, std::map<std::string, std::string> groupKeys,
                int pending, double maxWidth, std::vector<BarItemPtr> overflow = {});
    // Selects a tab by index; false when the index is out of range.
    bool selectTab(std::size_t index);

    const std::vector<BarItemPtr>& displayed() const { return displayed_; }
    const std::vector<BarItemPtr>& source() const { return source_; }
    const std::vector<BarItemPtr>& overflow() const { return overflow_; }
    const CollectionOrganization& organization() const { return organization_; }
    const std::map<std::string, std::string>& groupKeys() const { return groupKeys_; }
    const std::vector<std::string>& tabIDs() const { return tabIDs_; }
    std::vector<std::string> tabLabels() const;
    const std::string& filterID() const { return filterID_; }
    std::size_t selectedTab() const;
    int pendingCount() const { return pendingCount_; }
    double targetWidth() const { return targetWidth_; }
    int columns() const { return columns_; }
    double gridHeight() const { return gridHeight_; }
    // The drawer's preferred height: visible grid plus tab strip and footer.
    double height() const;
    std::string emptyText() const;
    std::string summaryText() const;
    std::string arrivalsTitle() const;

private:
    std::vector<BarItemPtr> source_;
    std::vector<BarItemPtr> overflow_;
    CollectionOrganization organization_;
    std::map<std::string, std::string> groupKeys_;
    std::vector<BarItemPtr> displayed_;
    std::vector<std::string> tabIDs_{""};
    std::string filterID_;
    // The texts that decide a redraw (tab, pending count, width, tabs, group names, and each
    // item's key, owner and group), joined with a separator.
    std::string lastSignature_;
    int pendingCount_ = 0;
    double gridHeight_ = rowHeight;
    double targetWidth_ = maxWidth;
    int columns_ = 6;
};

}  // namespace lilanbao
