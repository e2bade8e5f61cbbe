#pragma once

#include "drawer/icon_painter.h"
#include "features/item_list_state.h"
#include "menubar/bar_item.h"
#include "menubar/scan_snapshot.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QWidget;

namespace lilanbao {

class Accessibility;
class DialogHolds;
class Dialogs;
class NativeVisibility;
class OpeningItems;
class SettingsWindow;
class StatusReports;
class Store;
class TemporaryReveals;
class Workspace;

// The settings window's list of applications and its preview of the drawer: the rows that pass
// the section tab and the search, the header and the empty state, and what is asked of a row —
// a position, a move, a deletion, an opening. A refresh that changes nothing redraws nothing.
//
// Owns: the list as last drawn (`ItemListState`) and the preview's slots.
// Reads: the store, the scanned items, which switches can be managed and written.
// Changes: the positions, the order and the removal of applications in the store; the window's
// list, header, empty state and preview; the status line and the announcer; after a change, what
// the consequences do.
class ItemList : public QObject {
public:
    struct Services {
        Store& store;
        Accessibility& accessibility;
        Workspace& workspace;
        Dialogs& dialogs;
        DialogHolds& dialogHolds;
        StatusReports& status;
        const NativeVisibility& visibility;
        TemporaryReveals& reveals;
        OpeningItems& opening;
        const IconPainter& iconPainter;  // empty until the platform gives one
        const ScanSnapshot& scan;
    };
    struct Questions {
        std::function<bool()> trusted;  // the process is trusted for accessibility
        std::function<bool()> scanInFlight;
    };
    struct Consequences {
        std::function<void()> drawn;                            // the list was drawn: the status line follows
        std::function<void()> changed;                          // the positions or the order changed: the drawer follows
        std::function<void()> applySwitches;                    // the switches written as the positions now say
        std::function<void()> refresh;                          // a scan of the menu bar
        std::function<void(std::size_t pending)> pendingIcons;  // the new icons waiting for review
        std::function<void()> addApplication;                   // the empty state's 添加应用…
        std::function<void()> openPermission;                   // the empty state's 检查权限
    };

    ItemList(Services services, Questions questions, Consequences consequences);

    // How many collected icons the preview shows; "+N" opens the drawer at the next.
    static constexpr int previewCount = 12;

    // Where the list shows, its controls connected here; null while there is no window.
    void setWindow(SettingsWindow* window);

    // Filters the list again by the tab and the search and redraws what changed.
    void updateFilter();
    // The preview of the drawer, redrawn when its icons changed.
    void updatePreview();
    const std::vector<BarItemPtr>& rows() const { return state_.rows(); }
    bool tableDrawn() const { return state_.tableDrawn(); }
    // Only the 收纳 tab without a search can be reordered.
    bool canReorder() const;
    // Moves the row at `from` to `to` and saves the order; false when refused or not saved.
    bool reorderList(int from, int to);
    // Takes the application out of the active profile.
    void removeApplication(const BarItemPtr& item);
    // An application added by hand: the whole list, with its row selected.
    void showAddedApplication(const std::string& bundleID);
    // 清除搜索, 查看全部图标, 添加应用… or 检查权限, as the empty state offers.
    void emptyActionClicked();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Refills the table; the selected row stays selected unless `keepSelection` is false.
    void reloadTable(bool keepSelection = true);
    void updateEmptyState();
    void updateListHeader(const QString& query);
    // What the user asked of a row, named by its key.
    void choosePosition(const QString& key, const QString& position);
    // Tells a screen reader that the row's position was taken and where the row now stands.
    void announceChoice(const BarItem& item, const QString& key, const QString& position);
    void moveItem(const QString& key, int delta);
    void dropItem(const QString& key, int to);
    void openItem(const QString& key);
    void confirmDeletion(const QString& key);

    Services services_;
    Questions questions_;
    Consequences consequences_;
    SettingsWindow* window_ = nullptr;
    ItemListState state_;
    std::vector<std::pair<QWidget*, QLabel*>> previewSlots_;  // never shrinks
    QLabel* previewEmpty_ = nullptr;
};

}  // namespace lilanbao
