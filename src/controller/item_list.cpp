// The settings window's item list: what it shows, and the position changes, moves, deletions and
// openings asked of its rows.
#include "controller/app_controller.h"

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
#include <QPushButton>
#include <QUrl>

namespace lilanbao {
namespace {

// Gives no section for the "all" tab or for a segment outside the tabs; `updateFilter` takes that
// as no restriction by position.
std::optional<std::string_view> sectionOfSegment(int segment)
{
    // The tabs after "all" follow the order of `categories`.
    if (segment <= SettingsWindow::allTab || segment > static_cast<int>(categories.size()))
        return std::nullopt;
    // The "all" tab takes the first place, so the index is one less than the segment: segment 1
    // reads `categories[0]`, and a segment equal to the size reads the last entry.
    return categories[static_cast<std::size_t>(segment - 1)];
}

// The second line of a row: the item's own title when it tells more than the owner's name.
QString detailOf(const BarItem& item)
{
    if (item.isPending)
        return QStringLiteral("预设置");
    // A title equal to the owner's name, or one of these two general words, would tell the user
    // nothing more, so the second line stays empty.
    if (item.title == item.owner || item.title == "项目" || item.title == "已选择")
        return {};
    // A title made of digits alone is left out: "42" gives no detail, while "42%" is shown. An
    // empty title also counts as digits only, because `all_of` is true for an empty range.
    const bool onlyDigits = std::all_of(item.title.begin(), item.title.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
    return onlyDigits ? QString() : QString::fromStdString(item.title);
}

// The icon a row shows: the scanned one, or for an added application without an icon yet, the
// application's own; null when there is none.
QPixmap listIcon(const Settings& settings, const BarItem& item, Workspace& workspace, const IconPainter& painter)
{
    std::optional<Icon> image = item.icon;
    if (item.isPending) {
        std::optional<std::filesystem::path> file;
        // The location stored when the application was added comes first; the workspace is asked
        // only when there is none.
        if (settings.addedApplications)
            if (const auto added = settings.addedApplications->find(item.bundleID);
                added != settings.addedApplications->end() && added->second.url)
                file = QUrl(QString::fromStdString(*added->second.url)).toLocalFile().toStdString();
        if (!file)
            file = workspace.urlForApplication(item.bundleID);
        image = file ? workspace.iconForFile(*file) : std::nullopt;
    }
    // Without a painter the result is a null pixmap, even when an image was found.
    return image && painter ? painter(*image, ItemCellDelegate::iconSize) : QPixmap();
}

}  // namespace

// Sorting needs the collected tab with no search text, because `reorderList` saves the rows on
// show as the order. A list narrowed by a search would leave out the icons it hides.
bool AppController::canReorder() const
{
    return window_ && window_->sectionFilter->selectedSegment() == SettingsWindow::collectedTab
        && window_->search->text().trimmed().isEmpty();
}

// Rebuilds the rows from the settings and the scanned items, then redraws what depends on them.
// Does nothing without a window, so callers need no check of their own.
void AppController::updateFilter()
{
    if (!window_)
        return;
    SettingsWindow& w = *window_;
    const Settings& settings = store_.value();
    const QString query = w.search->text().trimmed();
    const int segment = w.sectionFilter->selectedSegment();
    const auto section = sectionOfSegment(segment);

    const std::vector<BarItemPtr> collected = collectedItems(settings, items_, {});
    // Added applications still without an icon are gathered only when no section is chosen.
    const std::vector<BarItemPtr> pending =
        section ? std::vector<BarItemPtr>{} : pendingAddedApps(settings, items_, platform_.accessibility.systemWideElement());
    const std::string q = query.toStdString();
    itemList_.filter(layoutItems(settings, items_, section, collected, pending), q);

    w.table->setColumnHidden(ItemListModel::orderColumn, !canReorder());
    w.table->setReorderEnabled(canReorder());
    // `drawTable` decides from the rows, tab and query whether the table must be filled again and
    // whether the selection may stay. With `none` the table is left as it is.
    const auto redraw = itemList_.drawTable(presentationsOf(settings, itemList_.rows()), segment, q);
    if (redraw != ItemListState::Redraw::none)
        reloadTable(redraw == ItemListState::Redraw::keepSelection);

    updatePreview();
    updateEmptyState();
    updateListHeader(query);
    updateVisibilityMessage();
}

// Uses `window_` without a check, so it may be called only while the window exists, as
// `updateFilter` ensures.
void AppController::updateListHeader(const QString& query)
{
    SettingsWindow& w = *window_;
    QString hint = QString::number(itemList_.rows().size()) + (query.isEmpty() ? QStringLiteral(" 项") : QStringLiteral(" 项匹配"));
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

    const Settings& settings = store_.value();
    const std::size_t pending = settings.additions ? settings.additions->catalog.pending.size() : 0;
    w.arrivalsButton->setText(QStringLiteral("待整理 ") + QString::number(pending));
    w.arrivalsButton->setHidden(pending == 0);
    // The tooltip belongs to the menu bar icon but is set here, so it follows the pending count
    // only when the list is updated with a window present.
    if (statusItem_)
        statusItem_->setToolTip(pending > 0 ? "理栏宝：" + std::to_string(pending) + " 项新图标待整理"
                                            : "理栏宝：点击打开收纳栏，按住 Option 点击临时显示收纳图标");
}

void AppController::updateEmptyState()
{
    SettingsWindow& w = *window_;
    if (!itemList_.rows().empty()) {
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
    // The order of the cases matters. A search explains an empty list first, then a first scan
    // still under way, then a missing permission; the texts for an empty tab come last. With the
    // permission missing and text in the search field, the user is told about the search.
    if (searching && s == SettingsWindow::allTab)
        texts = {"没有匹配的应用", "试试应用名称、图标名或应用标识。", "清除搜索"};
    else if (searching)
        texts = {"没有匹配的应用", "试试其他关键词，或切换到全部图标。", "清除搜索"};
    else if (refreshCycle_.inFlight() && items_.empty())
        texts = {"正在读取图标", "理栏宝正在检查当前菜单栏。", nullptr};
    else if (!accessibilityTrusted())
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
    // Only the scanning text has no action, so the button is hidden while the user can do nothing
    // but wait.
    w.emptyAction->setVisible(texts.action != nullptr);
    if (texts.action)
        w.emptyAction->setText(QString::fromUtf8(texts.action));
    w.emptyState->show();
}

// Builds fresh rows for the table from the filtered items, reading positions from the settings, so
// a choice that was not stored is replaced by the stored one.
void AppController::reloadTable(bool keepSelection)
{
    const Settings& settings = store_.value();
    std::vector<ItemListRow> rows;
    rows.reserve(itemList_.rows().size());
    for (const BarItemPtr& item : itemList_.rows())
        rows.push_back({.key = QString::fromStdString(item->key),
                        .owner = QString::fromStdString(item->owner),
                        .title = QString::fromStdString(item->title),
                        .detail = detailOf(*item),
                        .position = QString::fromStdString(section(settings, item->bundleID, std::string_view(item->key))),
                        .icon = listIcon(settings, *item, platform_.workspace, iconPainter_)});
    window_->table->setRows(std::move(rows), keepSelection ? ItemTable::Selection::keep : ItemTable::Selection::clear);
}

void AppController::choosePosition(const QString& key, const QString& position)
{
    const auto row = itemList_.rowOf(key.toStdString());
    if (!row)
        return;
    // Holds the item itself: `updateFilter` below may replace the rows, and the item is still
    // needed for the announcement and the last check.
    const BarItemPtr item = itemList_.rows()[*row];
    if (!visibility_.canManage(item->bundleID))
        return;
    // An item still pending has no icon in the menu bar to move, so its position can be preset
    // without the permission.
    if (!item->isPending && (!visibility_.isAvailable() || !accessibilityTrusted())) {
        // Not stored: the rescan redraws the row with its stored position.
        itemList_.forgetTable();
        refresh();
        return;
    }

    const bool saved = store_.update([&](Settings& settings) {
        activeProfile(settings).sections[item->bundleID] = position.toStdString();
        // Choosing a position also settles the icon as known, in the same save, so it is not
        // offered again as a new one.
        markKnown(settings, {groupKey(settings, item->bundleID)});
    });
    if (!saved) {
        status_.setMessage(QStringLiteral("配置保存失败，请检查磁盘权限"));
        reloadTable();
        return;
    }
    // The list is filtered again before the announcement, which looks up the row's new place in
    // it.
    updateFilter();
    updatePanel();
    applyNativeVisibility();
    announceChoice(*item, key, position);
    // A rescan is asked for when the item was not a real icon yet: any choice for a pending one,
    // and any but hidden for a placeholder.
    if (item->isPending || (item->isPlaceholder && position.toStdString() != positionHidden))
        refresh();
}

void AppController::announceChoice(const BarItem& item, const QString& key, const QString& position)
{
    if (!window_)
        return;
    // The row may move to its position's place, or leave the filtered list: say where it went.
    QString said = QStringLiteral("已将“") + QString::fromStdString(item.owner) + QStringLiteral("”设为") + position;
    // Rows count from 0 and are spoken from 1: row 2 is announced as the third item.
    if (const auto row = itemList_.rowOf(key.toStdString()))
        said += QStringLiteral("，现为第 ") + QString::number(*row + 1) + QStringLiteral(" 项");
    else
        said += QStringLiteral("，已移出当前列表");
    window_->announcer->announce(said);
}

// A step past either end is refused by `reorderList`: row 0 with a delta of -1 gives target -1,
// and nothing is saved.
void AppController::moveItem(const QString& key, int delta)
{
    if (const auto row = itemList_.rowOf(key.toStdString()); row && canReorder())
        reorderList(static_cast<int>(*row), static_cast<int>(*row) + delta);
}

void AppController::dropItem(const QString& key, int to)
{
    // Found again by its key: the list may have changed since the row was grabbed.
    if (const auto row = itemList_.rowOf(key.toStdString()))
        reorderList(static_cast<int>(*row), to);
}

// `to` is the row's final index, counted after it has been taken out. Moving row 0 of A, B, C, D
// to 2 first leaves B, C, D and then gives B, C, A, D. Returns true only when the order was saved.
bool AppController::reorderList(int from, int to)
{
    const int count = static_cast<int>(itemList_.rows().size());
    if (!canReorder() || from < 0 || to < 0 || from >= count || to >= count || from == to)
        return false;
    std::vector<BarItemPtr> list = itemList_.rows();
    const BarItemPtr moved = list[static_cast<std::size_t>(from)];
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, moved);

    if (!store_.update([&](Settings& settings) { saveReorderedItems(settings, list); })) {
        status_.setMessage(QStringLiteral("排序保存失败，请检查磁盘权限"));
        return false;
    }
    updateFilter();
    updatePanel();
    // The row is looked up by key after the refresh, so the selection follows the moved icon and
    // not its old place.
    if (const auto row = itemList_.rowOf(moved->key)) {
        window_->table->selectRow(static_cast<int>(*row));
        window_->table->scrollTo(window_->table->rows().index(static_cast<int>(*row), 0));
    }
    return true;
}

void AppController::openItem(const QString& key)
{
    if (const auto row = itemList_.rowOf(key.toStdString()))
        features_->openingItems.activate(itemList_.rows()[*row], std::nullopt);
}

void AppController::confirmDeletion(const QString& key)
{
    const auto row = itemList_.rowOf(key.toStdString());
    if (!row)
        return;
    const BarItemPtr item = itemList_.rows()[*row];
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.messageText = "删除“" + item->owner + "”？";
    alert.informativeText = "这会从理栏宝当前配置中移除该应用并清除它的位置和排序设置，不会卸载应用。";
    alert.buttons = {{"取消", "\x1b", false}, {"删除", "", true}};
    // Remembered because the active profile can change while the alert is open; the deletion then
    // does not go ahead in a profile the user was not asked about.
    const std::string profileID = activeProfile(store_.value()).id;
    QPointer<AppController> self(this);
    platform_.dialogs.beginAlert(alert, [self, item, profileID, held = dialogHolds_.sharedHold()](AlertResponse response) {
        if (!self)
            return;
        // Button 1 is the delete button, as the list above puts cancel at 0.
        if (response.buttonIndex == 1 && activeProfile(self->store_.value()).id == profileID)
            self->removeApplication(item);
        held->release();
    });
}

void AppController::removeApplication(const BarItemPtr& item)
{
    // The namespace is spelled out because the method's own name hides the free function.
    if (!store_.update([&](Settings& settings) { lilanbao::removeApplication(settings, item->bundleID); })) {
        status_.setMessage(QStringLiteral("无法保存删除结果"));
        return;
    }
    // The temporary reveals drop the excluded application before the redraw and the switches, and
    // `letGoIfEnded` comes last, after the outcome is reported.
    features_->temporaryReveals.forgetExcluded(store_);
    updateFilter();
    updatePanel();
    applyNativeVisibility();
    status_.reportOutcome(QStringLiteral("已删除“") + QString::fromStdString(item->owner) + QStringLiteral("” · 可通过添加应用重新加入"));
    features_->temporaryReveals.letGoIfEnded();
}

bool AppController::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in a non-empty search field clears it; otherwise it takes its normal course.
    if (window_ && watched == window_->search && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !window_->search->text().isEmpty()) {
        window_->search->clear();
        updateFilter();
        // Returning true ends the event here, so this Escape does not reach the field or anything
        // behind it. With an empty field the key passes on.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppController::showAddedApplication(const std::string& bundleID)
{
    if (window_) {
        // The "all" tab and an empty search are set before filtering; otherwise the new row could
        // be filtered out and not be found below.
        window_->sectionFilter->setSelectedSegment(SettingsWindow::allTab);
        window_->search->clear();
    }
    updateFilter();
    // Selects the first row of the bundle and stops, so an application with several icons gets one
    // selected row.
    if (window_)
        for (int row = 0; row < static_cast<int>(itemList_.rows().size()); ++row)
            if (itemList_.rows()[static_cast<std::size_t>(row)]->bundleID == bundleID) {
                window_->table->selectRow(row);
                window_->table->scrollTo(window_->table->model()->index(row, 0));
                break;
            }
    applyNativeVisibility();
    features_->newIcons.scanFirstAddedIcons(runningBundleIDs_);
}

}  // namespace lilanbao
