#pragma once

#include <memory>
#include <string>
#include <vector>

namespace lilanbao {

struct LocalMenu;

// One entry of a menu rebuilt from another application's menu. A separator has no title. An
// entry with `actionTag` above zero is a leaf whose choice is forwarded; an entry with a submenu
// opens it.
struct LocalMenuItem {
    std::string title;
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    int actionTag = 0;
    std::shared_ptr<const LocalMenu> submenu;

    static LocalMenuItem makeSeparator()
    {
        LocalMenuItem item;
        item.separator = true;
        return item;
    }
};

// A menu shown by this program. Entries keep the enabled state they were built with: nothing
// re-enables them automatically.
struct LocalMenu {
    std::vector<LocalMenuItem> items;
};

}  // namespace lilanbao
