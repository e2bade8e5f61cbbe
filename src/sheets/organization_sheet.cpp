#include "sheets/organization_sheet.h"

#include "platform/qt/accessible_role.h"
#include "platform/qt/plain_text.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lilanbao {

QLabel* sheetLabel(QLabel* label, int pixelSize, QFont::Weight weight, bool secondary)
{
    plainLabel(label);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

OrganizationSheet::OrganizationSheet(const QString& title, const QString& detail, int width, int height, QWidget* parent)
    : QDialog(parent, Qt::Sheet | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setFixedSize(width, height);

    body_ = new QVBoxLayout(this);
    body_->setSpacing(14);
    body_->setContentsMargins(24, 20, 24, 16);
    body_->setAlignment(Qt::AlignTop);

    auto* titleLabel = plainLabel(new QLabel(title, this));
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    auto* detailLabel = plainLabel(new QLabel(detail, this));
    detailLabel->setWordWrap(true);
    QFont detailFont = detailLabel->font();
    detailFont.setPixelSize(12);
    detailLabel->setFont(detailFont);
    detailLabel->setForegroundRole(QPalette::PlaceholderText);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    header_[0] = titleLabel;
    header_[1] = detailLabel;
    header_[2] = rule;
    for (QWidget* member : header_)
        addFullWidth(member);
}

void OrganizationSheet::addFullWidth(QWidget* view)
{
    view->setFixedWidth(width() - 48);
    body_->addWidget(view);
}

void OrganizationSheet::removeStandardHeader()
{
    for (QWidget*& member : header_) {
        body_->removeWidget(member);
        delete member;
        member = nullptr;
    }
}

void OrganizationSheet::chainTabStops(const std::vector<QWidget*>& stops)
{
    QWidget* previous = nullptr;
    for (QWidget* stop : stops) {
        if (!stop)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

void OrganizationSheet::holdControlsInRows(QTableWidget* table)
{
    // A table that only lays out rows of controls is, to a screen reader, a list of those
    // controls: Qt's table interface lists model cells and leaves the widgets in them out.
    giveAccessibleRole(*table, QAccessible::List);
    table->setTabKeyNavigation(false);
    table->setFocusPolicy(Qt::NoFocus);
    connect(qApp, &QApplication::focusChanged, table, [table](QWidget*, QWidget* now) {
        if (!now || !table->viewport()->isAncestorOf(now))
            return;
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                if (QWidget* cell = table->cellWidget(row, column); cell && (cell == now || cell->isAncestorOf(now))) {
                    table->scrollTo(table->model()->index(row, column));
                    return;
                }
    });
}

void OrganizationSheet::end(bool saved)
{
    done(saved ? QDialog::Accepted : QDialog::Rejected);
}

void OrganizationSheet::finishSave(bool saved)
{
    if (saved)
        end(true);
}

bool OrganizationSheet::event(QEvent* event)
{
    // A sheet is worked from the keyboard: its first control shows the focus as it opens, not
    // only after a Tab (the style draws focus once the window has seen a keyboard focus change,
    // and activation clears that mark).
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        setAttribute(Qt::WA_KeyboardFocusChange);
    return QDialog::event(event);
}

}  // namespace lilanbao
