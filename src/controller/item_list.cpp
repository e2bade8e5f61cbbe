// The settings window's item list: its rows, cells, position changes, reordering and deletion.
#include "controller/app_controller.h"

#include "layout/added_applications.h"
#include "platform/dialogs.h"
#include "layout/manageable.h"
#include "layout/ordering.h"
#include "layout/positions.h"
#include "settings_window/item_table.h"
#include "settings_window/labels.h"
#include "settings_window/segmented_control.h"
#include "text/unicode.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace lilanbao {
namespace {

constexpr int itemIconSize = 29;

std::optional<std::string_view> sectionOfSegment(int segment)
{
    // The tabs after "all" follow the order of `categories`.
    if (segment <= SettingsWindow::allTab || segment > static_cast<int>(categories.size()))
        return std::nullopt;
    return categories[static_cast<std::size_t>(segment - 1)];
}

// The second line of a row: the item's own title when it tells more than the owner's name.
QString detailOf(const BarItem& item)
{
    if (item.isPending)
        return QStringLiteral("预设置");
    if (item.title == item.owner || item.title == "项目" || item.title == "已选择")
        return {};
    const bool onlyDigits = std::all_of(item.title.begin(), item.title.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
    return onlyDigits ? QString() : QString::fromStdString(item.title);
}

QWidget* centred(QWidget* content, std::optional<int> leading = std::nullopt)
{
    auto* cell = new QWidget();
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(leading.value_or(2), 4, leading ? 4 : 2, 4);
    if (!leading)
        row->addStretch(1);
    row->addWidget(content);
    row->addStretch(1);
    return cell;
}

}  // namespace

bool AppController::canReorder() const
{
    return window_ && window_->sectionFilter->selectedSegment() == SettingsWindow::collectedTab
        && window_->search->text().trimmed().isEmpty();
}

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
    const std::vector<BarItemPtr> pending =
        section ? std::vector<BarItemPtr>{} : pendingAddedApps(settings, items_, platform_.accessibility.systemWideElement());
    const std::string q = query.toStdString();
    filtered_.clear();
    for (const BarItemPtr& item : layoutItems(settings, items_, section, collected, pending))
        if (q.empty() || text::localizedCaseInsensitiveContains(item->title, q)
            || text::localizedCaseInsensitiveContains(item->owner, q) || text::localizedCaseInsensitiveContains(item->bundleID, q))
            filtered_.push_back(item);

    w.table->setColumnHidden(ItemTable::orderColumn, !canReorder());
    w.table->setReorderEnabled(canReorder());
    auto rows = presentationsOf(settings, filtered_);
    if (renderedTable_ != rows || renderedSection_ != segment || renderedQuery_ != q) {
        renderedTable_ = std::move(rows);
        renderedSection_ = segment;
        renderedQuery_ = q;
        reloadTable();
    }

    updatePreview();
    updateEmptyState();
    updateListHeader(query);
    updateVisibilityMessage();
}

void AppController::updateListHeader(const QString& query)
{
    SettingsWindow& w = *window_;
    QString hint = QString::number(filtered_.size()) + (query.isEmpty() ? QStringLiteral(" 项") : QStringLiteral(" 项匹配"));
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
    if (statusItem_)
        statusItem_->setToolTip(pending > 0 ? "理栏宝：" + std::to_string(pending) + " 项新图标待整理"
                                            : "理栏宝：点击打开收纳栏，按住 Option 点击临时显示收纳图标");
}

void AppController::updateEmptyState()
{
    SettingsWindow& w = *window_;
    if (!filtered_.empty()) {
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
    if (searching && s == SettingsWindow::allTab)
        texts = {"没有匹配的应用", "试试应用名称、图标名或应用标识。", "清除搜索"};
    else if (searching)
        texts = {"没有匹配的应用", "试试其他关键词，或切换到全部图标。", "清除搜索"};
    else if (scanInFlight_ && items_.empty())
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
    w.emptyAction->setVisible(texts.action != nullptr);
    if (texts.action)
        w.emptyAction->setText(QString::fromUtf8(texts.action));
    w.emptyState->show();
}

void AppController::reloadTable()
{
    ItemTable& table = *window_->table;
    const int selected = table.currentRow();
    const std::string selectedKey = selected >= 0 && selected < table.rowCount() && table.item(selected, ItemTable::numberColumn)
        ? table.item(selected, ItemTable::numberColumn)->data(Qt::UserRole).toString().toStdString()
        : std::string();

    const Settings& settings = store_.value();
    const int count = static_cast<int>(filtered_.size());
    table.clearContents();
    table.setRowCount(count);
    QPointer<AppController> self(this);
    for (int row = 0; row < count; ++row) {
        const BarItem& item = *filtered_[static_cast<std::size_t>(row)];
        const QString owner = QString::fromStdString(item.owner);
        const QString title = QString::fromStdString(item.title);

        // The row's key rides on an invisible item, so the selection can follow it.
        auto* keyHolder = new QTableWidgetItem();
        keyHolder->setData(Qt::UserRole, QString::fromStdString(item.key));
        table.setItem(row, ItemTable::numberColumn, keyHolder);

        auto* number = makeLabel(QString::asprintf("%02d", row + 1), 12, QFont::Medium, true);
        table.setCellWidget(row, ItemTable::numberColumn, centred(number));

        auto* icon = new QLabel();
        icon->setFixedSize(itemIconSize, itemIconSize);
        icon->setAlignment(Qt::AlignCenter);
        std::optional<Icon> image = item.icon;
        if (item.isPending) {
            std::optional<std::filesystem::path> file;
            if (settings.addedApplications)
                if (const auto added = settings.addedApplications->find(item.bundleID);
                    added != settings.addedApplications->end() && added->second.url)
                    file = QUrl(QString::fromStdString(*added->second.url)).toLocalFile().toStdString();
            if (!file)
                file = platform_.workspace.urlForApplication(item.bundleID);
            image = file ? platform_.workspace.iconForFile(*file) : std::nullopt;
            if (!image)
                icon->setText(QStringLiteral("▢"));
        }
        if (image && iconPainter_)
            icon->setPixmap(iconPainter_(*image, itemIconSize));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* name = makeLabel(owner, 13, QFont::DemiBold);
        auto* detail = makeLabel(detailOf(item), 11, QFont::Normal, true);
        detail->setHidden(detail->text().isEmpty());
        texts->addWidget(name);
        texts->addWidget(detail);
        auto* itemBox = new QWidget();
        auto* itemRow = new QHBoxLayout(itemBox);
        itemRow->setContentsMargins(0, 0, 0, 0);
        itemRow->setSpacing(9);
        itemRow->addWidget(icon);
        itemRow->addLayout(texts, 1);
        table.setCellWidget(row, ItemTable::itemColumn, centred(itemBox, 8));

        auto* position = new QComboBox();
        for (const std::string_view category : categories)
            position->addItem(QString::fromUtf8(category.data(), static_cast<int>(category.size())));
        position->setFixedWidth(94);
        position->setCurrentText(QString::fromStdString(section(settings, item.bundleID, std::string_view(item.key))));
        position->setToolTip(QStringLiteral("设置") + owner + QStringLiteral("的位置"));
        connect(position, &QComboBox::activated, this, [self, row, position](int) {
            if (self)
                self->sectionChanged(row, position->currentText());
        });
        table.setCellWidget(row, ItemTable::sectionColumn, centred(position));

        auto* arrows = new QWidget();
        auto* arrowRow = new QHBoxLayout(arrows);
        arrowRow->setContentsMargins(0, 0, 0, 0);
        arrowRow->setSpacing(1);
        auto* up = SettingsWindow::symbolButton(QStringLiteral("chevron.up"), QStringLiteral("上移 ") + title, nullptr);
        auto* down = SettingsWindow::symbolButton(QStringLiteral("chevron.down"), QStringLiteral("下移 ") + title, nullptr);
        up->setEnabled(row > 0);
        down->setEnabled(row < count - 1);
        connect(up, &QToolButton::clicked, this, [self, row] {
            if (self)
                self->moveRow(row, -1);
        });
        connect(down, &QToolButton::clicked, this, [self, row] {
            if (self)
                self->moveRow(row, 1);
        });
        arrowRow->addWidget(up);
        arrowRow->addWidget(down);
        table.setCellWidget(row, ItemTable::orderColumn, centred(arrows));

        auto* remove = SettingsWindow::symbolButton(QStringLiteral("trash"), QStringLiteral("从当前配置删除 ") + owner, nullptr);
        remove->setAccessibleName(QStringLiteral("删除 ") + owner);
        connect(remove, &QToolButton::clicked, this, [self, row] {
            if (self)
                self->deleteRow(row);
        });
        table.setCellWidget(row, ItemTable::deleteColumn, centred(remove));

        if (!selectedKey.empty() && item.key == selectedKey)
            table.selectRow(row);
    }
}

void AppController::sectionChanged(int row, const QString& position)
{
    if (row < 0 || row >= static_cast<int>(filtered_.size()))
        return;
    const BarItemPtr item = filtered_[static_cast<std::size_t>(row)];
    if (!visibility_.canManage(item->bundleID))
        return;
    if (!item->isPending && (!visibility_.isAvailable() || !accessibilityTrusted())) {
        // Not stored: the rescan redraws the row with its stored position.
        renderedTable_.reset();
        refresh();
        return;
    }

    const bool saved = store_.update([&](Settings& settings) {
        activeProfile(settings).sections[item->bundleID] = position.toStdString();
        markKnown(settings, {groupKey(settings, item->bundleID)});
    });
    if (!saved) {
        setMessage(QStringLiteral("配置保存失败，请检查磁盘权限"));
        reloadTable();
        return;
    }
    updateFilter();
    updatePanel();
    applyNativeVisibility();
    if (item->isPending || (item->isPlaceholder && position.toStdString() != positionHidden))
        refresh();
}

void AppController::moveRow(int row, int delta)
{
    if (canReorder())
        reorderList(row, row + delta);
}

bool AppController::reorderList(int from, int to)
{
    const int count = static_cast<int>(filtered_.size());
    if (!canReorder() || from < 0 || to < 0 || from >= count || to >= count || from == to)
        return false;
    std::vector<BarItemPtr> list = filtered_;
    const BarItemPtr moved = list[static_cast<std::size_t>(from)];
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, moved);

    if (!store_.update([&](Settings& settings) { saveReorderedItems(settings, list); })) {
        setMessage(QStringLiteral("排序保存失败，请检查磁盘权限"));
        return false;
    }
    updateFilter();
    updatePanel();
    for (int row = 0; row < static_cast<int>(filtered_.size()); ++row)
        if (filtered_[static_cast<std::size_t>(row)]->key == moved->key) {
            window_->table->selectRow(row);
            window_->table->scrollTo(window_->table->model()->index(row, 0));
        }
    return true;
}

void AppController::activateSelected(int row)
{
    if (!window_)
        return;
    if (row < 0)
        row = window_->table->currentRow();
    if (row >= 0 && row < static_cast<int>(filtered_.size()))
        activate(filtered_[static_cast<std::size_t>(row)], std::nullopt);
}

void AppController::deleteRow(int row)
{
    if (row < 0 || row >= static_cast<int>(filtered_.size()))
        return;
    const BarItemPtr item = filtered_[static_cast<std::size_t>(row)];
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.messageText = "删除“" + item->owner + "”？";
    alert.informativeText = "这会从理栏宝当前配置中移除该应用并清除它的位置和排序设置，不会卸载应用。";
    alert.buttons = {{"取消", "\x1b", false}, {"删除", "", true}};
    const std::string profileID = activeProfile(store_.value()).id;
    QPointer<AppController> self(this);
    dialogOpened();
    platform_.dialogs.beginAlert(alert, [self, item, profileID](AlertResponse response) {
        if (!self)
            return;
        if (response.buttonIndex == 1 && activeProfile(self->store_.value()).id == profileID)
            self->removeApplication(item);
        self->dialogEnded();
    });
}

void AppController::removeApplication(const BarItemPtr& item)
{
    if (!store_.update([&](Settings& settings) { lilanbao::removeApplication(settings, item->bundleID); })) {
        setMessage(QStringLiteral("无法保存删除结果"));
        return;
    }
    if (reveal_.temporary() && isExcluded(store_.value(), reveal_.temporary()->bundleID))
        reveal_.end();
    updateFilter();
    updatePanel();
    setMessage(QStringLiteral("已删除“") + QString::fromStdString(item->owner) + QStringLiteral("” · 可通过添加应用重新加入"));
    applyNativeVisibility();
}

bool AppController::eventFilter(QObject* watched, QEvent* event)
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

}  // namespace lilanbao
