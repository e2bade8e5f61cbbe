#pragma once

#include "menubar/bar_item.h"
#include "settings/settings.h"

#include <string>
#include <vector>

namespace lilanbao {

// What a view needs of one item to decide whether it must redraw.
struct ItemPresentation {
    std::string key;
    std::string title;
    std::string owner;
    std::string bundleID;
    std::string section;
    bool placeholder = false;

    friend bool operator==(const ItemPresentation&, const ItemPresentation&) = default;
};

std::vector<ItemPresentation> presentationsOf(const Settings& settings, const std::vector<BarItemPtr>& items);

}  // namespace lilanbao
