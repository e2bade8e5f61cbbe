/*
 * Lets a person draft new positions for many applications before anything is applied. Two
 * containers keyed by bundle identifier hold the state: selected_ has the ticked rows, draft_ the
 * positions that differ from the stored ones. The table is a view of both; bulk actions change
 * them and rebuild it through reloadTable(), while edits of a single row update them in place.
 * Each path ends in updateSummary(), which also decides whether the apply button is enabled, and
 * save() hands draft_ to the callback.
 */
#include "sheets/batch_organization_sheet.h"

#include "platform/qt/accessible_names.h"
#include "platform/qt/plain_text.h"

#include "settings/positions.h"
#include "sheets/organization_cells.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace lilanbao {
namespace {

// Reads the string as UTF-8, as QString::fromStdString does.
QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

// Takes over the rows, which then stay unchanged for the life of the sheet; the row handlers rely
// on that when they keep an index into rows_.
BatchOrganizationSheet::BatchOrganizationSheet(std::vector<OrganizationRow> rows, const QString& title, const QString& detail,
                                               QWidget* parent)
    : OrganizationSheet(title, detail, 640, 485, parent)
    , rows_(std::move(rows))
{
    auto* controls = new QWidget(this);
    auto* controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(8);
    selectAll_ = new QCheckBox(QStringLiteral("全选"), controls);
    // Toggled, not clicked: Space and an accessibility toggle select all too.
    connect(selectAll_, &QCheckBox::toggled, this, [this](bool on) {
        // Starts from an empty set both ways, so unticking also drops rows that were ticked one by
        // one. Drafted positions are not touched.
        selected_.clear();
        if (on)
            for (const OrganizationRow& row : rows_)
                selected_.insert(row.bundleID);
        reloadTable();
        updateSummary();
    });
    controlRow->addWidget(selectAll_);
    controlRow->addStretch(1);
    auto* assign = new QLabel(QStringLiteral("将选中项目设为"), controls);
    QFont small = assign->font();
    small.setPixelSize(12);
    assign->setFont(small);
    controlRow->addWidget(assign);
    choice_ = positionPopup(std::string(positionCollected), controls);
    nameForScreenReaders(*choice_, QStringLiteral("批量设置位置"));
    controlRow->addWidget(choice_);
    setButton_ = new QPushButton(QStringLiteral("设置"), controls);
    setButton_->setAutoDefault(false);
    connect(setButton_, &QPushButton::clicked, this, [this] {
        // The popup's text is itself the position value, compared with row.section and stored in
        // the draft. Its entries must therefore be exactly the strings used for sections.
        const std::string position = choice_->currentText().toStdString();
        if (position.empty())
            return;
        for (const OrganizationRow& row : rows_) {
            if (!selected_.contains(row.bundleID))
                continue;
            // Keeps draft_ to real changes. With three ticked rows stored as collected, hidden and
            // hidden, setting hidden drafts only the first, and the summary reads 3 selected, 1 to
            // change. Setting a row back to its stored position removes its entry. The ticks stay,
            // so the same rows can be assigned again.
            if (position == row.section)
                draft_.erase(row.bundleID);
            else
                draft_[row.bundleID] = position;
        }
        reloadTable();
        updateSummary();
    });
    controlRow->addWidget(setButton_);
    addFullWidth(controls);

    table_ = new QTableWidget(0, 3, this);
    table_->setHorizontalHeaderLabels({QString(), QStringLiteral("应用"), QStringLiteral("位置")});
    // The header item exists only once the labels have been set, so this must follow them.
    table_->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table_->setColumnWidth(0, 30);
    table_->setColumnWidth(2, 120);
    table_->horizontalHeader()->setMinimumSectionSize(30);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    // The name column takes the width that the two fixed columns leave.
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(42);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    // Ticks stand for the selection here; the table's own row highlight would be a second,
    // unrelated one.
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->setFixedHeight(258);
    table_->setAccessibleName(QStringLiteral("应用"));
    holdControlsInRows(table_);
    addFullWidth(table_);

    auto* note = new QLabel(QStringLiteral("新加入收纳的项目放在末尾；原有顺序保持不变。"), this);
    QFont noteFont = note->font();
    noteFont.setPixelSize(11);
    note->setFont(noteFont);
    note->setForegroundRole(QPalette::PlaceholderText);
    addFullWidth(note);

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(8);
    summary_ = plainLabel(new QLabel(footer));
    summary_->setFont(small);
    summary_->setForegroundRole(QPalette::PlaceholderText);
    footerRow->addWidget(summary_);
    footerRow->addStretch(1);
    laterButton_ = new QPushButton(QStringLiteral("以后再说"), footer);
    // An auto-default button in a dialog takes Enter while it has the focus; switching that off
    // leaves Enter to the apply button.
    laterButton_->setAutoDefault(false);
    connect(laterButton_, &QPushButton::clicked, this, &OrganizationSheet::cancel);
    footerRow->addWidget(laterButton_);
    applyButton_ = new QPushButton(QStringLiteral("应用更改"), footer);
    applyButton_->setDefault(true);
    connect(applyButton_, &QPushButton::clicked, this, &BatchOrganizationSheet::save);
    footerRow->addWidget(applyButton_);
    addFullWidth(footer);

    // Must come last: the first fill chains the footer buttons into the tab order, and the summary
    // writes to summary_ and applyButton_, which have to exist by then.
    reloadTable();
    updateSummary();
}

// The box sits inside a centring container, so it is searched for in the cell widget. The result
// is null for a row the table does not have.
QCheckBox* BatchOrganizationSheet::rowBox(int row) const
{
    QWidget* cell = table_->cellWidget(row, 0);
    return cell ? cell->findChild<QCheckBox*>() : nullptr;
}

QComboBox* BatchOrganizationSheet::rowPopup(int row) const
{
    QWidget* cell = table_->cellWidget(row, 2);
    return cell ? cell->findChild<QComboBox*>() : nullptr;
}

// Rebuilds the cell controls from selected_ and draft_. The table owns its cell widgets and
// deletes a replaced one, so pointers from rowBox() or rowPopup() must not be kept across a
// reload.
void BatchOrganizationSheet::reloadTable()
{
    table_->setRowCount(static_cast<int>(rows_.size()));
    std::vector<QWidget*> stops{selectAll_, choice_, setButton_};
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const OrganizationRow& row = rows_[index];
        const int r = static_cast<int>(index);

        auto* box = new QCheckBox();
        // Set before the connection below, so restoring a tick does not run the handler.
        box->setChecked(selected_.contains(row.bundleID));
        box->setAccessibleName(QStringLiteral("选择 ") + q(row.name));
        connect(box, &QCheckBox::toggled, this, [this, index](bool on) {
            if (on)
                selected_.insert(rows_[index].bundleID);
            else
                selected_.erase(rows_[index].bundleID);
            updateSummary();
        });
        table_->setCellWidget(r, 0, centredCell(box));
        table_->setCellWidget(r, 1, appNameView(row));

        const auto drafted = draft_.find(row.bundleID);
        // A drafted position wins over the stored one, so pending changes survive a rebuild.
        auto* popup = positionPopup(drafted != draft_.end() ? drafted->second : row.section);
        // activated is sent for a person's choice and not for changes made by code.
        connect(popup, &QComboBox::activated, this, [this, index, popup](int) { choose(index, popup->currentText().toStdString()); });
        table_->setCellWidget(r, 2, centredCell(popup));
        nameForScreenReaders(*popup, QStringLiteral("批量整理 ") + q(row.name) + QStringLiteral("的位置"));
        stops.push_back(box);
        stops.push_back(popup);
    }
    stops.push_back(laterButton_);
    stops.push_back(applyButton_);
    // New cell controls join the end of Qt's focus chain, so the order is set again after each
    // rebuild: bulk controls, then tick and popup row by row, then the footer.
    chainTabStops(stops);
}

// Updates the state without a reload, which would replace the very popup that is sending the
// signal.
void BatchOrganizationSheet::choose(std::size_t index, const std::string& position)
{
    if (index >= rows_.size())
        return;
    const OrganizationRow& row = rows_[index];
    if (position == row.section)
        draft_.erase(row.bundleID);
    else
        draft_[row.bundleID] = position;
    // A row given its own position leaves the selection, so a later 设置 for the ticked rows does
    // not replace it; its box shows that without reloading the table.
    selected_.erase(row.bundleID);
    if (QCheckBox* box = rowBox(static_cast<int>(index))) {
        // Without the blocker, unticking would run the box's toggled handler, which erases the
        // identifier again and refreshes the summary an extra time.
        const QSignalBlocker quiet(box);
        box->setChecked(false);
    }
    updateSummary();
}

void BatchOrganizationSheet::updateSummary()
{
    summary_->setText(QStringLiteral("已选择 ") + QString::number(selected_.size()) + QStringLiteral(" 项 · ")
                      + QString::number(draft_.size()) + QStringLiteral(" 项待更改"));
    // An empty draft leaves nothing to apply, for example after the last changed row was set back.
    applyButton_->setEnabled(!draft_.empty());
}

void BatchOrganizationSheet::save()
{
    // An unset callback counts as a failed save; the check also avoids calling an empty
    // std::function, which would throw.
    finishSave(onSave && onSave(draft_));
}

}  // namespace lilanbao
