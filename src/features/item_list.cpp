/*
 * Fills the settings window's icon table and carries out what the user does in it. The central
 * step is the filter update: it takes the tab and search text, computes the rows from the store
 * and the scan, redraws the table if needed, then refreshes the preview, the empty state and the
 * header. Edits go the other way: a row is found by its key, the change is saved to the store, and
 * only after a successful save is the filter run again and the rest of the program notified.
 * Failed saves leave the stored settings as the source of what is shown.
 */
#include "features/item_list.h"

#include "features/dialog_holds.h"
#include "features/opening_items.h"
#include "features/status_reports.h"
#include "features/temporary_reveals.h"
#include "platform/accessibility.h"
#include "platform/workspace.h"
#include "settings/store.h"
#include "settings_window/settings_window.h"
#include "visibility/native_visibility.h"

#include "layout/added_applications.h"
#include "layout/manageable.h"
#include "layout/ordering.h"
#include "layout/positions.h"
#include "platform/dialogs.h"
#include "settings_window/announcer.h"
#include "settings_window/item_cell_delegate.h"
#include "settings_window/item_table.h"
#include "settings_window/segmented_control.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace lilanbao {
namespace {

std::optional<std::string_view> sectionOfSegment(int segment)
{
    // The tabs after "all" follow the order of `categories`.
    if (segment <= SettingsWindow::allTab || segment > static_cast<int>(categories.size()))
        return std::nullopt;
    // Segment 1 is the first category, hence the minus one. A segment beyond the last category
    // gives nothing, just as the tab for all icons does.
    return categories[static_cast<std::size_t>(segment - 1)];
}

// The second line of a row: the item's own title when it tells more than the owner's name.
QString detailOf(const BarItem& item)
{
    if (item.isPending)
        return QStringLiteral("预设置");
    if (item.title == item.owner || item.title == "项目" || item.title == "已选择")
        return {};
    // A title of digits alone, such as "12", is dropped, while "12%" is kept. An empty title also
    // passes this test and gives an empty detail. Taking unsigned characters keeps the bytes of
    // UTF-8 text out of the digit range.
    const bool onlyDigits = std::all_of(item.title.begin(), item.title.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
    return onlyDigits ? QString() : QString::fromStdString(item.title);
}

// The icon a row shows: the scanned one, or for an added application without an icon yet, the
// application's own; null when there is none.
QPixmap listIcon(const Settings& settings, const BarItem& item, Workspace& workspace, const IconPainter& painter)
{
    std::optional<Icon> image = item.icon;
    // A pending item's icon is looked up by file: the stored URL comes first, and the workspace is
    // asked by bundle identifier only when there is none.
    if (item.isPending) {
        std::optional<std::filesystem::path> file;
        if (settings.addedApplications)
            if (const auto added = settings.addedApplications->find(item.bundleID);
                added != settings.addedApplications->end() && added->second.url)
                file = QUrl(QString::fromStdString(*added->second.url)).toLocalFile().toStdString();
        if (!file)
            file = workspace.urlForApplication(item.bundleID);
        image = file ? workspace.iconForFile(*file) : std::nullopt;
    }
    // Without a painter the row gets a null pixmap, so the list can be built before the platform
    // has supplied one.
    return image && painter ? painter(*image, ItemCellDelegate::iconSize) : QPixmap();
}

}  // namespace

ItemList::ItemList(Services services, Questions questions, Consequences consequences)
    : services_(services)
    , questions_(std::move(questions))
    , consequences_(std::move(consequences))
{
}

void ItemList::setWindow(SettingsWindow* window)
{
    // Setting the same window again must stop here, or every signal below would be connected twice
    // and each action would run twice.
    if (window_ == window)
        return;
    if (window_)
        window_->search->removeEventFilter(this);
    window_ = window;
    if (!window)
        return;
    connect(window->sectionFilter, &SegmentedControl::segmentChosen, this, &ItemList::updateFilter);
    connect(window->search, &QLineEdit::textChanged, this, &ItemList::updateFilter);
    connect(window->emptyAction, &QPushButton::clicked, this, &ItemList::emptyActionClicked);
    connect(window->table, &ItemTable::positionChosen, this, &ItemList::choosePosition);
    connect(window->table, &ItemTable::moveRequested, this, &ItemList::moveItem);
    connect(window->table, &ItemTable::deleteRequested, this, &ItemList::confirmDeletion);
    connect(window->table, &ItemTable::openRequested, this, &ItemList::openItem);
    connect(window->table, &ItemTable::rowDropped, this, &ItemList::dropItem);
    window->search->installEventFilter(this);
}

// Order can be changed only when the rows are the whole collected list. A search text of spaces
// counts as empty, as it does in the filter.
bool ItemList::canReorder() const
{
    return window_ && window_->sectionFilter->selectedSegment() == SettingsWindow::collectedTab
        && window_->search->text().trimmed().isEmpty();
}

void ItemList::updateFilter()
{
    if (!window_)
        return;
    SettingsWindow& w = *window_;
    const Settings& settings = services_.store.value();
    const QString query = w.search->text().trimmed();
    const int segment = w.sectionFilter->selectedSegment();
    const auto section = sectionOfSegment(segment);

    const std::vector<BarItemPtr> collected = collectedItems(settings, services_.scan.items(), {});
    // Added applications without an icon yet are looked up only for the tab with all icons; on a
    // position tab this list stays empty.
    const std::vector<BarItemPtr> pending = section
        ? std::vector<BarItemPtr>{}
        : pendingAddedApps(settings, services_.scan.items(), services_.accessibility.systemWideElement());
    const std::string q = query.toStdString();
    state_.filter(layoutItems(settings, services_.scan.items(), section, collected, pending), q);

    w.table->setColumnHidden(ItemListModel::orderColumn, !canReorder());
    w.table->setReorderEnabled(canReorder());
    // The state compares what is to be drawn with what was drawn last and says whether a redraw is
    // needed and whether the selection survives it. Without a redraw the table is left untouched.
    const auto redraw = state_.drawTable(presentationsOf(settings, state_.rows()), segment, q);
    if (redraw != ItemListState::Redraw::none)
        reloadTable(redraw == ItemListState::Redraw::keepSelection);

    updatePreview();
    updateEmptyState();
    updateListHeader(query);
    consequences_.drawn();
}

void ItemList::updateListHeader(const QString& query)
{
    // The window is used unchecked here and in the empty state; the filter update calls both after
    // its own check. The rows must already be filtered, since the hint counts them.
    SettingsWindow& w = *window_;
    QString hint = QString::number(state_.rows().size()) + (query.isEmpty() ? QStringLiteral(" 项") : QStringLiteral(" 项匹配"));
    switch (w.sectionFilter->selectedSegment()) {
    case SettingsWindow::collectedTab:
        hint += query.isEmpty() ? QStringLiteral(" · 拖动或使用箭头排序") : QStringLiteral(" · 清除搜索后可排序");
        break;
    case SettingsWindow::allTab:
    case SettingsWindow::shownTab:
        hint += QStringLiteral(" · 在顶部菜单栏按住 ⌘ Command 拖动图标");
        break;
    default:
        break;
    }
    w.listHint->setText(hint);

    const Settings& settings = services_.store.value();
    // Settings without any additions count as zero, which hides the button, and the zero is still
    // reported so that an earlier count is cleared.
    const std::size_t pending = settings.additions ? settings.additions->catalog.pending.size() : 0;
    w.arrivalsButton->setText(QStringLiteral("待整理 ") + QString::number(pending));
    w.arrivalsButton->setHidden(pending == 0);
    consequences_.pendingIcons(pending);
}

void ItemList::updateEmptyState()
{
    SettingsWindow& w = *window_;
    if (!state_.rows().empty()) {
        w.emptyState->hide();
        return;
    }
    const bool searching = !w.search->text().trimmed().isEmpty();
    const int s = w.sectionFilter->selectedSegment();
    struct Texts {
        const char* title;
        const char* detail;
        const char* action;  // nullptr: no button
    };
    Texts texts;
    // The first match wins. A search without hits is reported as such even during a scan or
    // without permission, because clearing the search is then the useful step. The button's
    // handler tests the search, the permission and the tab in the same order, so a change here
    // must be made there too.
    if (searching && s == SettingsWindow::allTab)
        texts = {"没有匹配的应用", "试试应用名称、图标名或应用标识。", "清除搜索"};
    else if (searching)
        texts = {"没有匹配的应用", "试试其他关键词，或切换到全部图标。", "清除搜索"};
    else if (questions_.scanInFlight() && services_.scan.items().empty())
        texts = {"正在读取图标", "理栏宝正在检查当前菜单栏。", nullptr};
    else if (!questions_.trusted())
        texts = {"等待设备控制权限", "授权后即可管理系统菜单栏图标。", "检查权限"};
    else if (s == SettingsWindow::allTab)
        texts = {"暂无可管理的图标", "可以先添加应用，为它预设菜单栏位置。", "添加应用…"};
    else if (s == SettingsWindow::shownTab)
        texts = {"暂无显示项", "位置设为「显示」的应用会列在这里。", "查看全部图标"};
    else if (s == SettingsWindow::collectedTab)
        texts = {"收纳栏还是空的", "在全部图标中，将常用应用的位置设为「收纳」。", "查看全部图标"};
    else
        texts = {"暂无隐藏项", "位置设为「隐藏」的应用会列在这里。", "查看全部图标"};
    w.emptyTitle->setText(QString::fromUtf8(texts.title));
    w.emptyDetail->setText(QString::fromUtf8(texts.detail));
    w.emptyAction->setVisible(texts.action != nullptr);
    if (texts.action)
        w.emptyAction->setText(QString::fromUtf8(texts.action));
    w.emptyState->show();
}

void ItemList::reloadTable(bool keepSelection)
{
    const Settings& settings = services_.store.value();
    std::vector<ItemListRow> rows;
    rows.reserve(state_.rows().size());
    for (const BarItemPtr& item : state_.rows())
        rows.push_back({.key = QString::fromStdString(item->key),
                        .owner = QString::fromStdString(item->owner),
                        .title = QString::fromStdString(item->title),
                        .detail = detailOf(*item),
                        .position = QString::fromStdString(section(settings, item->bundleID, std::string_view(item->key))),
                        .icon = listIcon(settings, *item, services_.workspace, services_.iconPainter)});
    window_->table->setRows(std::move(rows), keepSelection ? ItemTable::Selection::keep : ItemTable::Selection::clear);
}

void ItemList::choosePosition(const QString& key, const QString& position)
{
    const auto row = state_.rowOf(key.toStdString());
    if (!row)
        return;
    const BarItemPtr item = state_.rows()[*row];
    if (!services_.visibility.canManage(item->bundleID))
        return;
    // A pending item skips this check: its position can be set in advance, even without
    // permission.
    if (!item->isPending && (!services_.visibility.isAvailable() || !questions_.trusted())) {
        // Not stored: the rescan redraws the row with its stored position.
        state_.forgetTable();
        consequences_.refresh();
        return;
    }

    const bool saved = services_.store.update([&](Settings& settings) {
        activeProfile(settings).sections[item->bundleID] = position.toStdString();
        markKnown(settings, {groupKey(settings, item->bundleID)});
    });
    if (!saved) {
        services_.status.setMessage(QStringLiteral("配置保存失败，请检查磁盘权限"));
        // The rows are built again from the stored settings, so the position that could not be
        // saved disappears from the table.
        reloadTable();
        return;
    }
    updateFilter();
    consequences_.changed();
    consequences_.applySwitches();
    // Comes after the filter update, because the message gives the row's new place. Rows count
    // from 0 and the spoken number from 1, so row 0 is announced as 1.
    announceChoice(*item, key, position);
    // A new scan is asked for when the item was pending, or was a placeholder that is no longer to
    // be hidden. Other items rely on the switches applied above.
    if (item->isPending || (item->isPlaceholder && position.toStdString() != positionHidden))
        consequences_.refresh();
}

void ItemList::announceChoice(const BarItem& item, const QString& key, const QString& position)
{
    if (!window_)
        return;
    // The row may move to its position's place, or leave the filtered list: say where it went.
    QString said = QStringLiteral("已将“") + QString::fromStdString(item.owner) + QStringLiteral("”设为") + position;
    if (const auto row = state_.rowOf(key.toStdString()))
        said += QStringLiteral("，现为第 ") + QString::number(*row + 1) + QStringLiteral(" 项");
    else
        said += QStringLiteral("，已移出当前列表");
    window_->announcer->announce(said);
}

void ItemList::moveItem(const QString& key, int delta)
{
    // The target is not checked here: moving row 0 up gives -1, which the reordering refuses.
    if (const auto row = state_.rowOf(key.toStdString()); row && canReorder())
        reorderList(static_cast<int>(*row), static_cast<int>(*row) + delta);
}

void ItemList::dropItem(const QString& key, int to)
{
    // Found again by its key: the list may have changed since the row was grabbed.
    if (const auto row = state_.rowOf(key.toStdString()))
        reorderList(static_cast<int>(*row), to);
}

bool ItemList::reorderList(int from, int to)
{
    const int count = static_cast<int>(state_.rows().size());
    if (!canReorder() || from < 0 || to < 0 || from >= count || to >= count || from == to)
        return false;
    std::vector<BarItemPtr> list = state_.rows();
    const BarItemPtr moved = list[static_cast<std::size_t>(from)];
    list.erase(list.begin() + from);
    // The target is the index in the finished list. Moving A from 0 to 2 in A B C D first leaves B
    // C D, then gives B C A D. As the target is below the old count, it is at most the end of the
    // shortened list.
    list.insert(list.begin() + to, moved);

    if (!services_.store.update([&](Settings& settings) { saveReorderedItems(settings, list); })) {
        services_.status.setMessage(QStringLiteral("排序保存失败，请检查磁盘权限"));
        return false;
    }
    updateFilter();
    consequences_.changed();
    // Looked up again by key, since the filter update has rebuilt the rows and the old index may
    // be stale.
    if (const auto row = state_.rowOf(moved->key)) {
        window_->table->selectRow(static_cast<int>(*row));
        window_->table->scrollTo(window_->table->rows().index(static_cast<int>(*row), 0));
    }
    return true;
}

void ItemList::openItem(const QString& key)
{
    if (const auto row = state_.rowOf(key.toStdString()))
        services_.opening.activate(state_.rows()[*row], std::nullopt);
}

void ItemList::confirmDeletion(const QString& key)
{
    const auto row = state_.rowOf(key.toStdString());
    if (!row)
        return;
    const BarItemPtr item = state_.rows()[*row];
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.messageText = "删除“" + item->owner + "”？";
    alert.informativeText = "这会从理栏宝当前配置中移除该应用并清除它的位置和排序设置，不会卸载应用。";
    alert.buttons = {{"取消", "\x1b", false}, {"删除", "", true}};
    // Remembered because the profile may change while the alert is open. An answer then no longer
    // fits the active profile, and nothing is deleted.
    const std::string profileID = activeProfile(services_.store.value()).id;
    QPointer<ItemList> self(this);
    // The item itself is captured instead of its row number, as the rows may be filtered anew
    // before the answer comes. The guarded pointer turns null if the list is destroyed meanwhile.
    services_.dialogs.beginAlert(alert, [self, item, profileID, held = services_.dialogHolds.sharedHold()](AlertResponse response) {
        if (!self)
            return;
        // Index 1 is the delete button, the second in the list above; any other response leaves
        // the application in place.
        if (response.buttonIndex == 1 && activeProfile(self->services_.store.value()).id == profileID)
            self->removeApplication(item);
        // Released only after the removal, so work waiting for the last hold starts from the
        // settings already saved.
        held->release();
    });
}

void ItemList::removeApplication(const BarItemPtr& item)
{
    // The qualified name is needed: the member function of the same name hides the free function
    // that edits the settings.
    if (!services_.store.update([&](Settings& settings) { lilanbao::removeApplication(settings, item->bundleID); })) {
        services_.status.setMessage(QStringLiteral("无法保存删除结果"));
        return;
    }
    services_.reveals.forgetExcluded(services_.store);
    updateFilter();
    consequences_.changed();
    consequences_.applySwitches();
    services_.status.reportOutcome(QStringLiteral("已删除“") + QString::fromStdString(item->owner)
                                   + QStringLiteral("” · 可通过添加应用重新加入"));
    services_.reveals.letGoIfEnded();
}

bool ItemList::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in a non-empty search field clears it; otherwise it takes its normal course.
    if (window_ && watched == window_->search && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !window_->search->text().isEmpty()) {
        window_->search->clear();
        updateFilter();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ItemList::showAddedApplication(const std::string& bundleID)
{
    // The tab and the search are reset first, or the new application could be filtered out and its
    // row never found. If it has several rows, the first one is selected.
    if (window_) {
        window_->sectionFilter->setSelectedSegment(SettingsWindow::allTab);
        window_->search->clear();
    }
    updateFilter();
    if (window_)
        for (int row = 0; row < static_cast<int>(state_.rows().size()); ++row)
            if (state_.rows()[static_cast<std::size_t>(row)]->bundleID == bundleID) {
                window_->table->selectRow(row);
                window_->table->scrollTo(window_->table->model()->index(row, 0));
                break;
            }
}

void ItemList::emptyActionClicked()
{
    if (!window_)
        return;
    SettingsWindow& w = *window_;
    // The button does not record its meaning, so the action is worked out again from the present
    // state. With permission, a position tab leads to all icons, and the tab with all icons offers
    // to add an application.
    if (!w.search->text().trimmed().isEmpty()) {
        w.search->clear();
        updateFilter();
        w.search->setFocus();
    } else if (questions_.trusted()) {
        if (w.sectionFilter->selectedSegment() != SettingsWindow::allTab) {
            w.sectionFilter->setSelectedSegment(SettingsWindow::allTab);
            updateFilter();
        } else {
            consequences_.addApplication();
        }
    } else {
        consequences_.openPermission();
    }
}

}  // namespace lilanbao
