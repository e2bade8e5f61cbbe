/*
 * Builds and runs a sheet that sorts applications into named groups, working on a draft that
 * reaches the caller through onSave. The constructor lays out a tab strip, a two-column table and
 * a footer, then reload() fills them from draft_, rows_ and selectedID_. User actions follow one
 * path: change the draft or the selected id, then call reload(), which refilters shown_, updates
 * or rebuilds the tabs and replaces the table's cells. An empty selectedID_ means the ungrouped
 * tab, whose button carries theme::ungroupedID instead. Row popups refer to shown_ by position, so
 * shown_ and the cells must be replaced together.
 */
#include "sheets/group_editor_sheet.h"

#include "platform/qt/accessible_names.h"
#include "platform/qt/accessible_role.h"
#include "platform/qt/plain_text.h"
#include "platform/qt/popup_button.h"

#include "platform/dialogs.h"
#include "sheets/elided_label.h"
#include "sheets/group_editor_button.h"
#include "sheets/group_editor_theme.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lilanbao {
namespace {

namespace theme = group_editor_theme;
using theme::Colour;

constexpr int sheetWidth = 660;
// Counted in Unicode code points, not in UTF-16 units or bytes; see acceptableName().
constexpr int maximumNameLength = 20;

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Every row on paper with a hairline in the rule colour along its bottom edge; never highlighted.
class GroupEditorRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const QWidget& view = *option.widget;
        painter->save();
        // The base paint() is not called, so no selection, hover or focus decoration from the
        // style is drawn.
        painter->fillRect(option.rect, theme::colourFor(view, Colour::paper));
        painter->setPen(QPen(theme::colourFor(view, Colour::rule), 0.5));
        // QRect::bottom() is top + height - 1. For a row at 0 with height 40 it is 39, so y is
        // 39.75 and the half-unit pen covers 39.5 to 40, the last strip inside the row. One unit
        // lower, the next row's fill would paint over it.
        const double y = option.rect.bottom() + 0.75;
        painter->drawLine(QPointF(option.rect.left(), y), QPointF(option.rect.right() + 1, y));
        painter->restore();
    }
};

QIcon folderSymbol(const QWidget& widget)
{
    return widget.style()->standardIcon(QStyle::SP_DirIcon);
}

// Tabs and counts: the ungrouped tab first, then each group in order.
std::vector<std::pair<std::string, std::string>> tabsOf(const CollectionOrganization& draft)
{
    // The ungrouped entry is there even for a draft without groups, so the result is never empty;
    // reload() counts on that when it adds up the gaps between tabs.
    std::vector<std::pair<std::string, std::string>> tabs{{theme::ungroupedID, std::string(ungroupedName)}};
    for (const CollectionGroup& group : draft.groups)
        tabs.emplace_back(group.id, group.name);
    return tabs;
}

}  // namespace

// With no rows the sum is 26 and the result 246; a long list stops at 378 and the table scrolls.
// The constructor uses this for both the sheet and the list, so the two grow together.
int GroupEditorSheet::listHeight(std::size_t rowCount)
{
    return std::clamp(theme::rowHeight * static_cast<int>(rowCount) + 26, 246, 378);
}

// The base class is initialised before rows_ takes over the contents of rows, so rows.size() is
// still the real count in the height passed up. Past the initialiser list, rows has been moved
// from and rows_ must be used.
GroupEditorSheet::GroupEditorSheet(std::vector<OrganizationRow> rows, CollectionOrganization organization, Dialogs& dialogs,
                                   QWidget* parent)
    : OrganizationSheet(QStringLiteral("编辑收纳分组"), QStringLiteral("分组只在收纳栏里显示。"), sheetWidth, listHeight(rows.size()) + 214,
                        parent)
    , dialogs_(dialogs)
    , draft_(std::move(organization))
    , rows_(std::move(rows))
{
    removeStandardHeader();
    // Makes the sheet paint its Window colour, which applyTheme() sets to the paper colour.
    setAutoFillBackground(true);
    body()->setSpacing(theme::gap);
    body()->setContentsMargins(theme::margin, 20, theme::margin, 20);

    // Header.
    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(6);
    auto* title = themedLabel(QStringLiteral("编辑收纳分组"), theme::titleFont(), static_cast<int>(Colour::ink), header);
    auto* detail = themedLabel(QStringLiteral("分组只在收纳栏里显示。"), theme::controlFont(), static_cast<int>(Colour::muted), header);
    detail->setWordWrap(true);
    headerColumn->addWidget(title);
    headerColumn->addWidget(detail);
    header->setFixedHeight(56);
    addFullWidth(header);

    // Group bar.
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(10);
    groupScroll_ = new QScrollArea(bar);
    groupScroll_->setFrameShape(QFrame::NoFrame);
    groupScroll_->setMinimumWidth(120);
    groupScroll_->setFixedHeight(34);
    groupScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    groupScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    groupScroll_->setFocusPolicy(Qt::NoFocus);  // its tabs take the focus
    // The strip keeps its own size instead of being stretched to the viewport. reload() must
    // therefore give it a fixed size after each change of the tabs, or the scroll range would be
    // wrong.
    groupScroll_->setWidgetResizable(false);
    groupScroll_->viewport()->setAutoFillBackground(false);
    groupStrip_ = new QWidget();
    groupStrip_->setAccessibleName(QStringLiteral("收纳分组"));
    giveAccessibleRole(*groupStrip_, QAccessible::PageTabList);
    groupStrip_->setAutoFillBackground(false);
    auto* stripRow = new QHBoxLayout(groupStrip_);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(6);
    groupScroll_->setWidget(groupStrip_);
    barRow->addWidget(groupScroll_, 1);
    addButton_ = new GroupEditorButton(QStringLiteral("新建分组"), GroupEditorButton::Style::secondary, bar);
    // The visible text gains a plus sign, while the accessible name below stays without it.
    addButton_->setText(QStringLiteral("＋ 新建分组"));
    addButton_->setFixedSize(104, 34);
    addButton_->setAccessibleName(QStringLiteral("新建分组"));
    connect(addButton_, &QPushButton::clicked, this, &GroupEditorSheet::addGroup);
    barRow->addWidget(addButton_);
    optionsButton_ = new GroupEditorButton(QStringLiteral("⋯"), GroupEditorButton::Style::secondary, bar);
    optionsButton_->setFixedSize(34, 34);
    optionsButton_->setAccessibleName(QStringLiteral("分组选项"));
    optionsButton_->setToolTip(QStringLiteral("重命名或删除当前分组"));
    connect(optionsButton_, &QPushButton::clicked, this, &GroupEditorSheet::showGroupOptions);
    barRow->addWidget(optionsButton_);
    bar->setFixedHeight(34);
    addFullWidth(bar);

    // List, with the empty label over it.
    auto* list = new QWidget(this);
    // Must be the same value as the one added into the sheet's height in the initialiser list.
    list->setFixedHeight(listHeight(rows_.size()));
    auto* listGrid = new QGridLayout(list);
    listGrid->setContentsMargins(0, 0, 0, 0);
    members_ = new QTableWidget(0, 2, list);
    members_->setHorizontalHeaderLabels({QStringLiteral("应用"), QStringLiteral("分组")});
    members_->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    members_->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignCenter);
    members_->horizontalHeader()->setFont(theme::controlFont());
    members_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    members_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    members_->horizontalHeader()->setMinimumSectionSize(148);
    members_->setColumnWidth(1, 148);
    members_->verticalHeader()->hide();
    // Rows take the same theme::rowHeight that listHeight() multiplies by, so the computed list
    // height fits the rows.
    members_->verticalHeader()->setDefaultSectionSize(theme::rowHeight);
    members_->setShowGrid(false);
    members_->setFrameShape(QFrame::NoFrame);
    members_->setSelectionMode(QAbstractItemView::NoSelection);
    members_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    members_->setAccessibleName(QStringLiteral("分组中的应用"));
    holdControlsInRows(members_);
    members_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // setItemDelegate() does not take ownership; the table as the delegate's parent deletes it.
    members_->setItemDelegate(new GroupEditorRowDelegate(members_));
    listGrid->addWidget(members_, 0, 0);
    emptyLabel_ = themedLabel(QStringLiteral("这个分组暂无应用"), theme::bodyFont(), static_cast<int>(Colour::muted), list);
    emptyLabel_->setAlignment(Qt::AlignCenter);
    // 26 more above than below: its centre stands 13 below the list's.
    emptyLabel_->setContentsMargins(0, 26, 0, 0);
    // Shares grid cell 0, 0 with the table and is created after it, so it lies on top. reload()
    // shows it just when shown_ is empty.
    listGrid->addWidget(emptyLabel_, 0, 0, Qt::AlignCenter);
    addFullWidth(list);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    addFullWidth(rule);

    // Footer.
    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(10);
    countLabel_ = themedLabel(QString(), theme::controlFont(), static_cast<int>(Colour::muted), footer);
    footerRow->addWidget(countLabel_);
    // Elided and given the row's stretch, so this note takes up the spare width and is shortened
    // when the footer is tight.
    auto* note = themedLabel(QStringLiteral("位置与原生菜单的打开方式保持不变"), theme::captionFont(), static_cast<int>(Colour::muted),
                             footer, true);
    footerRow->addWidget(note, 1);
    cancelButton_ = new GroupEditorButton(QStringLiteral("取消"), GroupEditorButton::Style::secondary, footer);
    cancelButton_->setFixedSize(66, 34);
    connect(cancelButton_, &QPushButton::clicked, this, &OrganizationSheet::cancel);
    footerRow->addWidget(cancelButton_);
    doneButton_ = new GroupEditorButton(QStringLiteral("完成"), GroupEditorButton::Style::primary, footer);
    doneButton_->setFixedSize(74, 34);
    doneButton_->setDefault(true);
    connect(doneButton_, &QPushButton::clicked, this, &GroupEditorSheet::save);
    footerRow->addWidget(doneButton_);
    footer->setFixedHeight(34);
    addFullWidth(footer);

    // Starts on the first group if there is one, otherwise on the ungrouped tab.
    selectedID_ = draft_.groups.empty() ? std::nullopt : std::optional(draft_.groups.front().id);
    applyTheme();
    // Needs every widget above to exist already: it fills the labels, tabs and table and links the
    // footer buttons into the tab order.
    reload();
    // The sheet opens with the focus on the selected tab, where the arrow keys work.
    if (GroupEditorButton* selected = tab(selectedID_.value_or(std::string(theme::ungroupedID))))
        selected->setFocus(Qt::TabFocusReason);
}

// Creates a label and records it with its colour role, so that applyTheme() can recolour it later.
// The role travels as an int because the header does not include the theme's Colour type.
QLabel* GroupEditorSheet::themedLabel(const QString& text, const QFont& font, int colour, QWidget* parent, bool elided)
{
    QLabel* label = elided ? new ElidedLabel(text, parent) : plainLabel(new QLabel(text, parent));
    label->setFont(font);
    // reload() throws away the name labels of the old rows, leaving null pointers here. Dropping
    // them on each addition keeps the list from growing with every reload.
    std::erase_if(themedLabels_, [](const auto& entry) { return entry.first.isNull(); });
    themedLabels_.emplace_back(label, colour);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme::colourFor(*this, static_cast<Colour>(colour)));
    label->setPalette(palette);
    return label;
}

void GroupEditorSheet::applyTheme()
{
    // Only the themed roles are set, so the others follow the application palette and a change
    // of appearance reaches this sheet as a palette change.
    QPalette paper;
    paper.setColor(QPalette::Window, theme::colourFor(*this, Colour::paper));
    paper.setColor(QPalette::Base, theme::colourFor(*this, Colour::paper));
    paper.setColor(QPalette::WindowText, theme::colourFor(*this, Colour::ink));
    paper.setColor(QPalette::Text, theme::colourFor(*this, Colour::ink));
    setPalette(paper);
    for (const auto& [label, colour] : themedLabels_) {
        // Labels of replaced rows stay in the list as nulls until the next themedLabel() call.
        if (!label)
            continue;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme::colourFor(*this, static_cast<Colour>(colour)));
        label->setPalette(palette);
    }
    update();
}

void GroupEditorSheet::changeEvent(QEvent* event)
{
    OrganizationSheet::changeEvent(event);
    // applyTheme() calls setPalette(), which itself raises PaletteChange. Qt sends no such event
    // when the palette is equal to the current one, so the nested call ends the chain as long as
    // the theme gives the same colours.
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

GroupEditorButton* GroupEditorSheet::tab(const std::string& id) const
{
    const auto found = groupButtons_.find(id);
    return found == groupButtons_.end() ? nullptr : found->second;
}

// Brings the whole view in line with draft_ and selectedID_. The order matters: shown_ first, then
// the tabs, then the focused row is noted, and after that the cells are replaced and the focus is
// put back.
void GroupEditorSheet::reload()
{
    // setChecked() below emits toggled, whose handler would call select() and enter reload()
    // again. The flag makes the handler ignore these changes, and the guard clears it on every way
    // out.
    reloading_ = true;
    const auto done = qScopeGuard([this] { reloading_ = false; });
    shown_.clear();
    for (const OrganizationRow& row : rows_)
        if (draft_.groupID(row.groupKey) == selectedID_)
            shown_.push_back(row);
    countLabel_->setText(QString::number(shown_.size()) + QStringLiteral(" 项"));

    const auto tabs = tabsOf(draft_);
    std::vector<std::string> ids;
    for (const auto& tabEntry : tabs)
        ids.push_back(tabEntry.first);
    // Compares ids and not names, so a rename keeps the existing buttons, and with them the focus,
    // and changes just their texts. Adding or removing a group rebuilds the strip.
    if (ids != displayedGroupIDs_)
        rebuildTabs(tabs);

    int stripWidth = 0;
    for (const auto& [id, name] : tabs) {
        GroupEditorButton* button = groupButtons_.at(id);
        const std::optional<std::string> group = id == theme::ungroupedID ? std::nullopt : std::optional(id);
        // Counted over rows_, not shown_, because each tab shows its own total whichever tab is
        // selected.
        const auto count =
            std::count_if(rows_.begin(), rows_.end(), [&](const OrganizationRow& row) { return draft_.groupID(row.groupKey) == group; });
        const QString title = q(name) + QStringLiteral("  ") + QString::number(count);
        button->setText(title);
        button->setToolTip(plainToolTip(q(name) + QStringLiteral("，") + QString::number(count) + QStringLiteral("项")));
        button->setAccessibleName(q(name));
        button->setChecked(group == selectedID_);
        // Text width plus 40, held between 84 and 166: a text of 30 gives 84, one of 100 gives
        // 140, one of 150 gives 166. A title cut off at the limit can still be read in the tool
        // tip.
        const int width = std::clamp(QFontMetrics(theme::controlFont()).horizontalAdvance(title) + 40, 84, 166);
        button->setFixedSize(width, 32);
        stripWidth += width;
    }
    // The 6 is the strip layout's spacing, once between neighbours: three tabs of 84 make 252 + 12
    // = 264.
    stripWidth += 6 * (static_cast<int>(tabs.size()) - 1);
    groupStrip_->setFixedSize(stripWidth, 34);

    // A row's popup that had the focus is replaced: the focus moves to the popup now in its
    // place (the next row, once the row left the tab), or to the selected tab.
    std::optional<int> focusedRow = std::exchange(choiceRow_, std::nullopt);
    // A row remembered by groupChanged() wins; otherwise the row is found from the focused widget.
    // This has to happen before the cells are replaced, since the old popups are gone afterwards.
    if (QWidget* focus = QApplication::focusWidget(); !focusedRow && focus && members_->viewport()->isAncestorOf(focus))
        for (int row = 0; row < members_->rowCount() && !focusedRow; ++row)
            if (QWidget* cell = members_->cellWidget(row, 1); cell && cell->isAncestorOf(focus))
                focusedRow = row;

    members_->setRowCount(static_cast<int>(shown_.size()));
    // Keyboard order: tabs, the add and options buttons, one popup per row from top to bottom,
    // then cancel and done. It is built anew each time because the popups are new widgets.
    std::vector<QWidget*> stops;
    for (const std::string& id : displayedGroupIDs_)
        stops.push_back(groupButtons_.at(id));
    stops.push_back(addButton_);
    stops.push_back(optionsButton_);
    for (std::size_t row = 0; row < shown_.size(); ++row) {
        members_->setCellWidget(static_cast<int>(row), 0, nameCell(shown_[row]));
        members_->setCellWidget(static_cast<int>(row), 1, groupCell(row));
        stops.push_back(members_->cellWidget(static_cast<int>(row), 1)->findChild<QComboBox*>());
    }
    stops.push_back(cancelButton_);
    stops.push_back(doneButton_);
    chainTabStops(stops);
    emptyLabel_->setVisible(shown_.empty());
    // The ungrouped tab is not a group in the draft, so it offers nothing to rename or delete.
    optionsButton_->setEnabled(selectedID_.has_value());

    if (focusedRow) {
        // If row 4 of five had the focus and left the tab, four rows remain and the focus goes to
        // row 3. With no rows left this is -1, and the selected tab takes the focus.
        const int row = std::min(*focusedRow, members_->rowCount() - 1);
        QWidget* next = row >= 0 ? members_->cellWidget(row, 1)->findChild<QComboBox*>() : nullptr;
        if (!next)
            next = tab(selectedID_.value_or(std::string(theme::ungroupedID)));
        if (next)
            next->setFocus(Qt::TabFocusReason);
    }
}

// Replaces all tab buttons and fills groupButtons_ and displayedGroupIDs_ from the same list, so
// every displayed id has a button. Texts, widths and checked states are left to reload().
void GroupEditorSheet::rebuildTabs(const std::vector<std::pair<std::string, std::string>>& tabs)
{
    // Deletion waits for the event loop, so a button that is still delivering a signal is not
    // destroyed under it.
    for (auto& [id, button] : groupButtons_)
        button->deleteLater();
    groupButtons_.clear();
    displayedGroupIDs_.clear();
    auto* stripRow = static_cast<QHBoxLayout*>(groupStrip_->layout());
    // takeAt() hands over the layout item, which must be deleted here; deleting it does not delete
    // the button it held.
    while (QLayoutItem* item = stripRow->takeAt(0))
        delete item;
    for (const auto& [id, name] : tabs) {
        auto* button = new GroupEditorButton(QString(), GroupEditorButton::Style::tab, groupStrip_);
        giveAccessibleRole(*button, QAccessible::PageTab);
        button->setIcon(folderSymbol(*this));
        button->setObjectName(q(id));
        // Toggled, not clicked: a click, Space and an accessibility toggle all select the tab, and
        // a selected tab stays selected (reload() sets every tab's state again).
        connect(button, &QAbstractButton::toggled, this, [this, tabID = id](bool) {
            if (!reloading_)
                select(tabID == theme::ungroupedID ? std::nullopt : std::optional(tabID));
        });
        // Gives a clicked tab the focus if the click itself did not. The button is looked up by
        // id, so one replaced in the meantime is not used.
        connect(button, &QPushButton::clicked, this, [this, tabID = id] {
            if (GroupEditorButton* clicked = tab(tabID); clicked && !clicked->hasFocus())
                clicked->setFocus(Qt::MouseFocusReason);
        });
        connect(button, &GroupEditorButton::stepped, this, [this, tabID = id](int by) { step(tabID, by); });
        stripRow->addWidget(button);
        groupButtons_[id] = button;
        displayedGroupIDs_.push_back(id);
    }
}

// Reloads even when the id is unchanged: clicking the selected tab unchecks it, and reload()
// checks it again.
void GroupEditorSheet::select(const std::optional<std::string>& id)
{
    selectedID_ = id;
    reload();
}

// Moves from one tab to a neighbour in display order, going round at both ends, and selects it at
// once.
void GroupEditorSheet::step(const std::string& fromID, int by)
{
    const auto at = std::find(displayedGroupIDs_.begin(), displayedGroupIDs_.end(), fromID);
    if (at == displayedGroupIDs_.end())
        return;
    const int count = static_cast<int>(displayedGroupIDs_.size());
    // The remainder of a negative number is negative in C++, hence the added count. With 3 tabs,
    // index 0 and by -1 give (-1 + 3) % 3 = 2; index 2 and by 1 give 0.
    const int index = ((static_cast<int>(at - displayedGroupIDs_.begin()) + by) % count + count) % count;
    // A copy, because select() runs reload(), which may refill displayedGroupIDs_.
    const std::string next = displayedGroupIDs_[static_cast<std::size_t>(index)];
    select(next == theme::ungroupedID ? std::nullopt : std::optional(next));
    if (GroupEditorButton* button = tab(next)) {
        button->setFocus(Qt::OtherFocusReason);
        button->setKeyboardFocusVisible(true);
        groupScroll_->ensureWidgetVisible(button);
    }
}

// Returned without a parent; setCellWidget() in reload() takes ownership.
QWidget* GroupEditorSheet::nameCell(const OrganizationRow& row)
{
    auto* cell = new QWidget();
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(10, 0, 10, 0);
    line->setSpacing(10);
    auto* icon = new QLabel(cell);
    // The fixed size holds the space even for a row without an icon, so the names stay aligned. A
    // 64 by 32 icon is scaled to 28 by 14.
    icon->setFixedSize(28, 28);
    icon->setAccessibleName(q(row.name));
    if (!row.icon.isNull())
        icon->setPixmap(row.icon.scaled(28, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    line->addWidget(icon);
    auto* name = themedLabel(q(row.name), theme::nameFont(), static_cast<int>(Colour::ink), cell, true);
    line->addWidget(name, 1);
    return cell;
}

// Popup entry 0 is ungrouped and entry i + 1 is draft_.groups[i]; groupChanged() reverses this
// mapping. An application whose group matches none in the draft shows entry 0.
QWidget* GroupEditorSheet::groupCell(std::size_t row)
{
    auto* cell = new QWidget();
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(0, 0, 0, 0);
    auto* popup = new PopupButton(cell);
    popup->setFont(theme::controlFont());
    popup->setFixedWidth(134);
    popup->addItem(q(std::string(ungroupedName)));
    int selected = 0;
    const std::optional<std::string> group = draft_.groupID(shown_[row].groupKey);
    for (std::size_t index = 0; index < draft_.groups.size(); ++index) {
        popup->addItem(q(draft_.groups[index].name));
        if (group == draft_.groups[index].id)
            selected = static_cast<int>(index) + 1;
    }
    popup->setCurrentIndex(selected);
    nameForScreenReaders(*popup, q(shown_[row].name) + QStringLiteral("的分组"));
    // activated is emitted for a user's choice and not for setCurrentIndex(), so filling the popup
    // changes nothing in the draft. The captured row is a position in shown_ and holds until the
    // next reload().
    connect(popup, &QComboBox::activated, this, [this, row](int index) { groupChanged(row, index); });
    line->addStretch(1);
    line->addWidget(popup);
    line->addStretch(1);
    return cell;
}

void GroupEditorSheet::groupChanged(std::size_t row, int index)
{
    if (row >= shown_.size())
        return;
    const std::string& key = shown_[row].groupKey;
    // Being ungrouped is stored as having no membership at all. Entry 2 assigns groups[1]; entry 0
    // or an index outside the list removes the membership.
    if (index <= 0 || index > static_cast<int>(draft_.groups.size()))
        draft_.memberships.erase(key);
    else
        draft_.memberships[key] = draft_.groups[static_cast<std::size_t>(index - 1)].id;
    // The popup that asked is replaced by reload(); let it finish its signal first. Its row keeps
    // the focus even when the closing list left no widget with it.
    choiceRow_ = static_cast<int>(row);
    QPointer<GroupEditorSheet> self(this);
    // Until the queued call runs, shown_ and the table still show the old state, so the row number
    // kept in choiceRow_ matches what the user sees.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->reload();
        },
        Qt::QueuedConnection);
}

void GroupEditorSheet::showGroupOptions()
{
    QMenu menu(this);
    QAction* rename = menu.addAction(QStringLiteral("重命名…"));
    QAction* remove = menu.addAction(QStringLiteral("删除分组"));
    rename->setEnabled(selectedID_.has_value());
    remove->setEnabled(selectedID_.has_value());
    connect(rename, &QAction::triggered, this, &GroupEditorSheet::renameGroup);
    connect(remove, &QAction::triggered, this, &GroupEditorSheet::deleteGroup);
    // Opens at the button's lower left corner and blocks until the menu closes, which lets the
    // menu live on the stack.
    menu.exec(optionsButton_->mapToGlobal(QPoint(0, optionsButton_->height())));
}

// Expects a name already trimmed by namePrompt(). Names are compared exactly, including case.
bool GroupEditorSheet::acceptableName(const std::string& name, const std::optional<std::string>& excluding) const
{
    const QString text = q(name);
    // toUcs4() counts a character outside the basic plane, such as many emoji, once, where
    // QString::size() would count two. Twenty code points pass and 21 are refused.
    if (text.isEmpty() || text.toUcs4().size() > maximumNameLength || name == "全部" || name == ungroupedName)
        return false;
    // excluding lets a group keep its own name in a rename. When it is empty, each id differs from
    // it, so all groups are compared.
    return std::none_of(draft_.groups.begin(), draft_.groups.end(),
                        [&](const CollectionGroup& group) { return group.name == name && group.id != excluding; });
}

// Asks for a name and calls apply with the trimmed text if it is acceptable. A refused name beeps,
// emits nameRefused() and leaves the draft as it was; the prompt is not opened again.
void GroupEditorSheet::namePrompt(const QString& title, const QString& initial, const std::optional<std::string>& excluding,
                                  std::function<void(const std::string&)> apply)
{
    Alert alert;
    alert.messageText = title.toStdString();
    alert.textField = AlertTextField{"", initial.toStdString()};
    alert.buttons = {{"确定", "\r", false}, {"取消", "\x1b", false}};
    QPointer<GroupEditorSheet> self(this);
    dialogs_.beginAlert(alert, [self, excluding, apply = std::move(apply)](AlertResponse response) {
        // The sheet may be gone by the time the answer comes. The callers' apply functions hold a
        // plain this, so this check must come before any use of them. Button 0 is the confirming
        // one.
        if (!self || response.buttonIndex != 0)
            return;
        // Spaces around the name are dropped first, so a name made of spaces becomes empty and is
        // refused.
        const std::string name = QString::fromStdString(response.text).trimmed().toStdString();
        if (!self->acceptableName(name, excluding)) {
            QApplication::beep();
            emit self->nameRefused();
            return;
        }
        apply(name);
    });
}

void GroupEditorSheet::addGroup()
{
    namePrompt(QStringLiteral("新建分组"), QString(), std::nullopt, [this](const std::string& name) {
        const CollectionGroup group = CollectionGroup::named(name);
        draft_.groups.push_back(group);
        // Selecting the new id reloads, and as the list of ids has changed the strip is rebuilt
        // with the new tab.
        select(group.id);
    });
}

void GroupEditorSheet::renameGroup()
{
    if (!selectedID_)
        return;
    const auto group =
        std::find_if(draft_.groups.begin(), draft_.groups.end(), [&](const CollectionGroup& g) { return g.id == *selectedID_; });
    if (group == draft_.groups.end())
        return;
    // The id is captured instead of the iterator, which a change to draft_.groups during the
    // prompt could invalidate. If the group has gone by then, the loop finds no match and nothing
    // is renamed.
    namePrompt(QStringLiteral("重命名分组"), q(group->name), group->id, [this, id = group->id](const std::string& name) {
        for (CollectionGroup& candidate : draft_.groups)
            if (candidate.id == id)
                candidate.name = name;
        reload();
    });
}

void GroupEditorSheet::deleteGroup()
{
    if (!selectedID_)
        return;
    // Must come before select(), which clears the id that names the group to remove.
    draft_.removeGroup(*selectedID_);
    select(std::nullopt);
}

void GroupEditorSheet::save()
{
    // Without an onSave handler the result is false, the same as when the handler turns the draft
    // down.
    finishSave(onSave && onSave(draft_));
}

}  // namespace lilanbao
