/*
 * Builds the item list as a table over its own model and turns keys, drags and cell controls into
 * signals that name a row by its key; none of them changes a row here. Rows come in through
 * setRows(): as the model resets, the selected key is saved, the cell controls are marked pending
 * and the key's row is selected again. Pending controls are made at once in a visible table,
 * otherwise on show or by cellControl(). Press, move and release share the state of one drag.
 * Layout and scrolling both end in a pass that hides controls outside the view.
 */
#include "settings_window/item_table.h"

#include "settings_window/item_cell_delegate.h"
#include "settings_window/item_list_accessible.h"
#include "settings_window/row_drop.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <utility>

namespace lilanbao {

ItemTable::ItemTable(QWidget* parent)
    : QTableView(parent)
    , delegate_(new ItemCellDelegate(this))
{
    ItemListAccessible::install();
    // The model comes first: the widths and resize modes below need its columns to exist, and the
    // reset handlers further down must be connected after the view's own.
    setModel(&model_);
    setItemDelegate(delegate_);
    QHeaderView* header = horizontalHeader();
    header->setMinimumSectionSize(48);
    const int widths[ItemListModel::columns] = {48, 300, 132, 84, 64};
    for (int column = 0; column < ItemListModel::columns; ++column) {
        setColumnWidth(column, widths[column]);
        header->setSectionResizeMode(column, column == ItemListModel::itemColumn ? QHeaderView::Interactive : QHeaderView::Fixed);
    }
    // The user may widen or narrow the item column, down to its minimum.
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // Setting a width in here sends this signal again, but the chain ends: a drag to 150 sets
        // 190, and 190 is no longer below the minimum.
        if (column != ItemListModel::itemColumn)
            fitItemColumn();  // a fixed column shown or hidden
        else if (width < minimumItemWidth)
            setColumnWidth(column, minimumItemWidth);
    });
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(46);
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // No key or click opens an editor. The controls are opened as persistent editors instead,
    // which leaves double click free for openRequested.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(false);  // Tab moves on to the next control; the arrow keys move the selection

    // Runs while the old rows are still in the model, the last moment at which the current row
    // number can be turned into its key.
    connect(&model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const int row = currentRow();
        selectedKey_ = row >= 0 ? model_.rows()[static_cast<std::size_t>(row)].key : QString();
    });
    // The view connected its own reset handler in setModel(), so the old controls and selection
    // are already gone when this runs and new ones can be put in place.
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
        controlsPending_ = true;
        if (isVisible())
            openPendingControls();
        if (const int row = model_.rowOf(selectedKey_); !selectedKey_.isEmpty() && row >= 0)
            selectRow(row);
    });
    connect(delegate_, &ItemCellDelegate::positionChosen, this, &ItemTable::positionChosen);
    connect(delegate_, &ItemCellDelegate::moveRequested, this, &ItemTable::moveRequested);
    connect(delegate_, &ItemCellDelegate::deleteRequested, this, &ItemTable::deleteRequested);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { emit openRequested(index.data(ItemListModel::KeyRole).toString()); });
}

void ItemTable::setRows(std::vector<ItemListRow> rows, Selection selection)
{
    // Clearing before the model resets makes currentRow() return -1, so an empty key is saved and
    // no row is selected again afterwards.
    if (selection == Selection::clear) {
        clearSelection();
        setCurrentIndex({});
    }
    model_.setRows(std::move(rows));
    if (selection == Selection::clear && model_.rowCount() > 0)
        scrollTo(model_.index(0, 0));
}

void ItemTable::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // Each resize fits the item column anew, so a width the user dragged lasts only until then.
    fitItemColumn();
}

void ItemTable::fitItemColumn()
{
    int others = 0;
    for (int column = 0; column < ItemListModel::columns; ++column)
        if (column != ItemListModel::itemColumn && !isColumnHidden(column))
            others += columnWidth(column);
    // With all columns shown the others take 48 + 132 + 84 + 64 = 328: a viewport of 700 leaves
    // 372, while one of 500 would leave 172 and gets the minimum of 190.
    setColumnWidth(ItemListModel::itemColumn, std::max(minimumItemWidth, viewport()->width() - others));
}

int ItemTable::currentRow() const
{
    const QModelIndex current = currentIndex();
    // The view can have a current cell whose row is not selected; that counts as no row.
    return current.isValid() && selectionModel()->isRowSelected(current.row()) ? current.row() : -1;
}

QWidget* ItemTable::cellControl(int row, ItemListModel::Column column) const
{
    // Made on first need: what is asked for exists, whether the table was shown yet or not.
    const_cast<ItemTable*>(this)->openPendingControls();
    // Null for a row outside the model, as its index is invalid.
    return indexWidget(model_.index(row, column));
}

void ItemTable::openPendingControls()
{
    if (std::exchange(controlsPending_, false))
        openCellControls();
}

void ItemTable::showEvent(QShowEvent* event)
{
    openPendingControls();
    QTableView::showEvent(event);
}

void ItemTable::openCellControls()
{
    for (int row = 0; row < model_.rowCount(); ++row)
        for (const auto column : {ItemListModel::positionColumn, ItemListModel::orderColumn, ItemListModel::deleteColumn}) {
            // The view has the delegate create the control and keeps it as the cell's index
            // widget, which is where cellControl() finds it.
            openPersistentEditor(model_.index(row, column));
            // As the next layout would; until then a hidden column's control is shown at no size.
            if (QWidget* control = indexWidget(model_.index(row, column)); control && isColumnHidden(column))
                control->hide();
        }
}

void ItemTable::updateEditorGeometries()
{
    // The base class goes first: its layout may show controls whose cells are scrolled out, and
    // the pass after it hides them again.
    QTableView::updateEditorGeometries();
    showControlsInViewOnly();
}

void ItemTable::scrollContentsBy(int dx, int dy)
{
    // The cells must have moved before they are compared with the viewport.
    QTableView::scrollContentsBy(dx, dy);
    showControlsInViewOnly();
}

void ItemTable::showControlsInViewOnly()
{
    const QRect view = viewport()->rect();
    for (int row = 0; row < model_.rowCount(); ++row)
        for (const auto column : {ItemListModel::positionColumn, ItemListModel::orderColumn, ItemListModel::deleteColumn}) {
            // Null while the controls are still pending.
            QWidget* control = indexWidget(model_.index(row, column));
            if (!control || isColumnHidden(column))
                continue;
            // The control with the focus stays: hiding it would throw the focus elsewhere.
            const bool inView = visualRect(model_.index(row, column)).intersects(view);
            if (inView != control->isVisible() && !control->hasFocus())
                control->setVisible(inView);
        }
}

void ItemTable::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        // The row number alone is given, whichever column is current.
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
    QAbstractItemView::currentChanged(current, previous);  // QTableView's would name a model cell
}

void ItemTable::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (QAccessible::isActive()) {
        for (const auto& [indexes, kind] :
             {std::pair{selected.indexes(), QAccessible::SelectionAdd}, std::pair{deselected.indexes(), QAccessible::SelectionRemove}})
            if (!indexes.isEmpty()) {
                QAccessibleEvent event(this, kind);
                // One index is enough, since whole rows are selected, one at a time. Moving from
                // row 2 to row 5 reports 5 as added, then 2 as removed.
                event.setChild(indexes.first().row());
                QAccessible::updateAccessibility(&event);
            }
    }
    QAbstractItemView::selectionChanged(selected, deselected);  // QTableView's would name a model cell
}

void ItemTable::keyPressEvent(QKeyEvent* event)
{
    const int row = currentRow();
    if (row < 0) {
        QTableView::keyPressEvent(event);
        return;
    }
    // A copy, because a handler of the signals below may replace the rows.
    const QString key = model_.rows()[static_cast<std::size_t>(row)].key;
    const int pressed = event->key();
    // Enter on the keypad carries this modifier and would otherwise not count as a plain key.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool opensPopup =
        (modifiers == Qt::NoModifier
         && (pressed == Qt::Key_Space || pressed == Qt::Key_Return || pressed == Qt::Key_Enter || pressed == Qt::Key_F2))
        || (modifiers == Qt::AltModifier && pressed == Qt::Key_Down);
    if (opensPopup) {
        if (QWidget* cell = cellControl(row, ItemListModel::positionColumn))
            if (auto* popup = cell->findChild<QComboBox*>(); popup && popup->isEnabled()) {
                // The popup takes no focus of its own: when its list closes, the list has it back.
                popupList_ = popup->view()->window();
                // Installed before the list opens, so that its Hide event reaches eventFilter().
                popupList_->installEventFilter(this);
                popup->showPopup();
            }
        // The key is used up even if there is no enabled popup, so the table never acts on it.
        return;
    }
    if (modifiers == Qt::ControlModifier && (pressed == Qt::Key_Up || pressed == Qt::Key_Down)) {
        // The ends of the list are not checked: Ctrl-Up on the first row still asks for -1.
        if (reorderEnabled_ && !isColumnHidden(ItemListModel::orderColumn))
            emit moveRequested(key, pressed == Qt::Key_Up ? -1 : 1);
        return;
    }
    if (modifiers == Qt::NoModifier && (pressed == Qt::Key_Delete || pressed == Qt::Key_Backspace)) {
        emit deleteRequested(key);
        return;
    }
    QTableView::keyPressEvent(event);
}

bool ItemTable::eventFilter(QObject* watched, QEvent* event)
{
    // Works once per opening: the filter is removed at the first Hide, and the next key press
    // installs it again.
    if (event->type() == QEvent::Hide && popupList_ && watched == popupList_) {
        watched->removeEventFilter(this);
        popupList_ = nullptr;
        // After the choice it closed on has been handled, which may rebuild the rows.
        // Nothing else hands the window its activation back from the closed list.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (QWindow* window = this->window()->windowHandle())
                    window->requestActivate();
                setFocus(Qt::PopupFocusReason);
            },
            Qt::QueuedConnection);
    }
    return QTableView::eventFilter(watched, event);
}

void ItemTable::mousePressEvent(QMouseEvent* event)
{
    QTableView::mousePressEvent(event);
    // An empty draggedKey_ means no drag can start: reordering is off, another button was pressed,
    // or the press was below the last row.
    const int row = reorderEnabled_ && event->button() == Qt::LeftButton ? rowAt(event->position().toPoint().y()) : -1;
    draggedKey_ = row >= 0 ? model_.rows()[static_cast<std::size_t>(row)].key : QString();
    pressedAt_ = event->position().toPoint();
    dragging_ = false;
}

void ItemTable::mouseMoveEvent(QMouseEvent* event)
{
    // Distance is across plus down: with a start distance of 10, moving 6 across and 4 down begins
    // a drag. Such moves are kept from the base class, so the selection does not follow the
    // pointer.
    if (!draggedKey_.isEmpty() && (event->position().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        dragging_ = true;
        viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void ItemTable::mouseReleaseEvent(QMouseEvent* event)
{
    // The row is looked up again by key, as it may have moved since the press; -1 means it is
    // gone. The drag state is cleared before any signal is sent.
    const int dragged = model_.rowOf(draggedKey_);
    const QString key = std::exchange(draggedKey_, QString());
    const bool dropped = dragging_;
    dragging_ = false;
    viewport()->unsetCursor();
    if (!dropped || !reorderEnabled_ || dragged < 0) {
        QTableView::mouseReleaseEvent(event);
        return;
    }
    // The upper and lower quarters of a row drop between rows; the middle drops onto it.
    const int y = event->position().toPoint().y();
    int proposed = rowAt(y);
    bool onto = true;
    if (proposed < 0) {
        // Outside the rows, a release above the viewport means the start of the list and one below
        // the last row means its end.
        proposed = y < 0 ? 0 : rowCount();
        onto = false;
    } else {
        // For a row at 138 with height 46 a quarter is 11: up to 148 the drop goes above it, from
        // 173 below it, and between them onto it.
        const int top = rowViewportPosition(proposed);
        const int height = rowHeight(proposed);
        if (y < top + height / 4) {
            onto = false;
        } else if (y >= top + height - height / 4) {
            ++proposed;
            onto = false;
        }
    }
    // In a list of 5, row 1 dropped onto row 3 goes below it, at position 4; taking the row out of
    // its old place makes the final index 3.
    const auto row = validatedDropRow(dragged, proposed, onto, rowCount());
    const auto target = row ? dropTargetIndex(dragged, *row, rowCount()) : std::nullopt;
    if (target && *target != dragged)
        emit rowDropped(key, *target);
}

void ItemTable::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // The inset of 1 keeps the 2-wide line wholly inside the viewport.
    painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1), 4, 4);
}

void ItemTable::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // The ring follows the viewport's whole edge, so all of it is repainted, here and when the
    // focus leaves.
    viewport()->update();
}

void ItemTable::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

}  // namespace lilanbao
