#pragma once

#include "platform/hot_keys.h"
#include "platform/liveness.h"
#include "platform/observation.h"

#include <functional>
#include <memory>

class QMenuBar;

namespace lilanbao {

class Dispatch;
class ProgramUpdates;

// The application's main menu (理栏宝 文件 编辑 显示) and the global search hot key. The menu
// belongs to no window; the strip shows it while the program is in front, and its key
// equivalents work in every window that takes its actions.
//
// Owns: the main menu, the hot key's registration.
// Reads: whether updates can be checked (validated as the menu opens).
// Changes: nothing itself; its entries do what the consequences do, or ask `ProgramUpdates`.
class MainMenu {
public:
    struct Services {
        Dispatch& dispatch;
        HotKeys& hotKeys;
        ProgramUpdates& programUpdates;
    };
    struct Consequences {
        std::function<void()> showWindow;   // 设置…
        std::function<void()> showSearch;   // 搜索, and the hot key
        std::function<void()> closeWindow;  // 关闭窗口
        std::function<void()> refresh;      // 刷新
        std::function<void()> quit;         // 退出理栏宝
    };

    MainMenu(Services services, Consequences consequences);
    ~MainMenu();

    // At launch, before any window that carries the menu's key equivalents.
    void build();
    void registerHotKey();
    QMenuBar* menu() const { return menu_.get(); }
    void destroy();

    // The global search hot key, ⇧⌘Space.
    static KeyCombination searchHotKey() { return {"Space", true, true, false, false}; }

private:
    Services services_;
    Consequences consequences_;
    std::unique_ptr<QMenuBar> menu_;
    ObservationToken hotKey_;
    Liveness life_;
};

}  // namespace lilanbao
