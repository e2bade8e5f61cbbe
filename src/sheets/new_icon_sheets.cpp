/*
 * Lays out two dialogs about newly seen icons: one picks a policy for later icons, the other also
 * lets the user place the pending ones. Each constructor fills its controls from the arguments and
 * ends with a footer whose done button calls save. There the policy is read back from the controls
 * and handed to onSave, whose result decides through finishSave whether the dialog closes.
 * Position choices are gathered in draft_ as they are made. Without an onSave handler, saving
 * counts as failed and the dialog stays open.
 */
#include "sheets/new_icon_sheets.h"

#include "platform/qt/accessible_names.h"
#include "platform/qt/plain_text.h"
#include "platform/qt/popup_button.h"

#include "sheets/organization_cells.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <algorithm>

namespace lilanbao {
namespace {

QLabel* note(const QString& text, QWidget* parent, bool secondary)
{
    auto* label = plainLabel(new QLabel(text, parent));
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Escape and Return buttons in a row; `leading` puts the cancel button at the left.
QWidget* footer(OrganizationSheet* sheet, const QString& cancelTitle, const QString& doneTitle, bool cancelAtLeft,
                const std::function<void()>& done)
{
    auto* bottom = new QWidget(sheet);
    auto* line = new QHBoxLayout(bottom);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* cancelButton = new QPushButton(cancelTitle, bottom);
    // Push buttons in a dialog are auto-default and would take over Return while focused; turning
    // that off here leaves Return with the done button.
    cancelButton->setAutoDefault(false);
    QObject::connect(cancelButton, &QPushButton::clicked, sheet, &OrganizationSheet::cancel);
    auto* doneButton = new QPushButton(doneTitle, bottom);
    doneButton->setDefault(true);
    // Passing the sheet as context ends the connection with the sheet, so the `this` captured by
    // the callers' lambdas cannot be used after it is gone.
    QObject::connect(doneButton, &QPushButton::clicked, sheet, done);
    if (cancelAtLeft) {
        line->addWidget(cancelButton);
        line->addStretch(1);
    } else {
        line->addStretch(1);
        line->addWidget(cancelButton);
    }
    line->addWidget(doneButton);
    return bottom;
}

}  // namespace

NewIconRulesSheet::NewIconRulesSheet(NewIconPolicy policy, QWidget* parent)
    : OrganizationSheet(QStringLiteral("新图标规则"), QStringLiteral("只处理以后首次出现的图标，已设置过的应用继续使用原来的位置。"), 470,
                        250, parent)
{
    show_ = new QRadioButton(QStringLiteral("保持显示，稍后整理"), this);
    collect_ = new QRadioButton(QStringLiteral("自动收纳到未分组"), this);
    auto* group = new QButtonGroup(this);  // exclusive: the clicked one on, the other off
    group->addButton(show_, 0);
    group->addButton(collect_, 1);
    (policy == NewIconPolicy::collect ? collect_ : show_)->setChecked(true);
    addFullWidth(show_);
    addFullWidth(collect_);
    addFullWidth(note(QStringLiteral("只在理栏宝内集中提示，不弹窗打断。"), this, true));
    addFullWidth(footer(this, QStringLiteral("取消"), QStringLiteral("完成"), false, [this] { save(); }));
}

void NewIconRulesSheet::save()
{
    finishSave(onSave && onSave(collect_->isChecked() ? NewIconPolicy::collect : NewIconPolicy::show));
}

int NewIconReviewSheet::listHeight(std::size_t rowCount)
{
    // The minimum is taken before the cast, so the narrowed value is at most 6: 4 rows give 192, 9
    // rows give 288, and none gives 48.
    return rowCount == 0 ? 48 : 48 * static_cast<int>(std::min<std::size_t>(rowCount, 6));
}

// The base class is initialised before rows_, so both calls to rows.size() still see the full
// vector. After the move the body has to use rows_. Three icons give a sheet height of 144 + 205 =
// 349.
NewIconReviewSheet::NewIconReviewSheet(std::vector<OrganizationRow> rows, NewIconPolicy policy, QWidget* parent)
    : OrganizationSheet(QString::number(rows.size()) + QStringLiteral(" 项新图标"), QStringLiteral("先保持菜单栏显示，整理好以后再应用。"),
                        440, listHeight(rows.size()) + 205, parent)
    , rows_(std::move(rows))
{
    table_ = new QTableWidget(static_cast<int>(rows_.size()), 2, this);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(48);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    table_->setColumnWidth(1, 100);
    table_->setShowGrid(false);
    table_->setFrameShape(QFrame::NoFrame);  // the rows alone fill the height
    table_->setAccessibleName(QStringLiteral("新图标"));
    holdControlsInRows(table_);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setFixedHeight(listHeight(rows_.size()));
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const OrganizationRow& row = rows_[index];
        const int r = static_cast<int>(index);
        table_->setCellWidget(r, 0, appNameView(row));
        auto* popup = positionPopup(row.section);
        // activated fires when the user picks an entry, not when code sets one, so draft_ holds
        // just the rows the user touched. Picking again overwrites the earlier choice, and rows
        // with the same bundleID share one entry. The index is captured rather than a reference to
        // the loop's row.
        connect(popup, &QComboBox::activated, this, [this, index, popup](int) {
            if (index < rows_.size())
                draft_[rows_[index].bundleID] = popup->currentText().toStdString();
        });
        table_->setCellWidget(r, 1, centredCell(popup));
        nameForScreenReaders(*popup, QStringLiteral("新图标 ") + QString::fromStdString(row.name) + QStringLiteral("的位置"));
    }
    addFullWidth(table_);

    auto* later = new QWidget(this);
    auto* line = new QHBoxLayout(later);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(note(QStringLiteral("以后新图标"), later, false));
    line->addStretch(1);
    policyChoice_ = new PopupButton(later);
    policyChoice_->addItems({QStringLiteral("保持显示，稍后整理"), QStringLiteral("自动收纳到未分组")});
    // Index 1 means collect here and again in save, so the order of the two items must not change
    // on its own.
    policyChoice_->setCurrentIndex(policy == NewIconPolicy::collect ? 1 : 0);
    nameForScreenReaders(*policyChoice_, QStringLiteral("以后新图标"));
    line->addWidget(policyChoice_);
    addFullWidth(later);
    addFullWidth(footer(this, QStringLiteral("稍后处理"), QStringLiteral("完成整理"), true, [this] { save(); }));
}

QComboBox* NewIconReviewSheet::rowPopup(int row) const
{
    QWidget* cell = table_->cellWidget(row, 1);
    // centredCell wraps the popup in a plain widget, so it has to be searched for among the cell's
    // children. A row outside the table has no cell widget and gives null.
    return cell ? cell->findChild<QComboBox*>() : nullptr;
}

void NewIconReviewSheet::save()
{
    finishSave(onSave && onSave(draft_, policyChoice_->currentIndex() == 1 ? NewIconPolicy::collect : NewIconPolicy::show));
}

}  // namespace lilanbao
