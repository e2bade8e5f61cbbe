#include "settings_window/item_table.h"

#include "settings_window/row_drop.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>

namespace lilanbao {

ItemTable::ItemTable(QWidget* parent)
    : QTableWidget(0, 5, parent)
{
    setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("应用"), QStringLiteral("位置"), QStringLiteral("排序"),
                               QStringLiteral("删除")});
    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setMinimumSectionSize(48);
    const int widths[] = {48, 300, 132, 84, 64};
    for (int column = 0; column < 5; ++column) {
        setColumnWidth(column, widths[column]);
        header->setSectionResizeMode(column, column == itemColumn ? QHeaderView::Stretch : QHeaderView::Fixed);
    }
    horizontalHeaderItem(itemColumn)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(46);
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setFocusPolicy(Qt::StrongFocus);
}

void ItemTable::mousePressEvent(QMouseEvent* event)
{
    QTableWidget::mousePressEvent(event);
    draggedRow_ = reorderEnabled_ && event->button() == Qt::LeftButton ? rowAt(event->position().toPoint().y()) : -1;
    pressedAt_ = event->position().toPoint();
    dragging_ = false;
}

void ItemTable::mouseMoveEvent(QMouseEvent* event)
{
    if (draggedRow_ >= 0 && (event->position().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        dragging_ = true;
        viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    QTableWidget::mouseMoveEvent(event);
}

void ItemTable::mouseReleaseEvent(QMouseEvent* event)
{
    const int dragged = draggedRow_;
    const bool dropped = dragging_;
    draggedRow_ = -1;
    dragging_ = false;
    viewport()->unsetCursor();
    if (!dropped || !reorderEnabled_) {
        QTableWidget::mouseReleaseEvent(event);
        return;
    }
    // The upper and lower quarters of a row drop between rows; the middle drops onto it.
    const int y = event->position().toPoint().y();
    int proposed = rowAt(y);
    bool onto = true;
    if (proposed < 0) {
        proposed = y < 0 ? 0 : rowCount();
        onto = false;
    } else {
        const int top = rowViewportPosition(proposed);
        const int height = rowHeight(proposed);
        if (y < top + height / 4) {
            onto = false;
        } else if (y >= top + height - height / 4) {
            ++proposed;
            onto = false;
        }
    }
    const auto row = validatedDropRow(dragged, proposed, onto, rowCount());
    const auto target = row ? dropTargetIndex(dragged, *row, rowCount()) : std::nullopt;
    if (target && *target != dragged)
        emit rowDropped(dragged, *target);
}

}  // namespace lilanbao
