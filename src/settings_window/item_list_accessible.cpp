/*
 * Builds the accessibility tree of the item list: the list, its rows, and the cells that hold
 * controls. The factory registered by install() answers for the table and for the holders in its
 * viewport. Rows have no object of their own, so the list's child() makes and registers them, and
 * rows_ keeps their ids. Going down, a row finds its cells through cellControl(); going up, a cell
 * searches for the row that holds its widget. Row interfaces stand for row numbers, so they are
 * dropped when the model reports a reset, a new layout, or rows inserted or removed.
 */
#include "settings_window/item_list_accessible.h"

#include "platform/qt/accessible_factory.h"
#include "settings_window/item_table.h"

#include <QAbstractItemModel>
#include <QPointer>

#include <array>

namespace lilanbao {
namespace {

// The order here is the reading order, and place() searches the same columns, so another column
// with a control has to be added here to appear in the tree.
constexpr std::array cellColumns{ItemListModel::positionColumn, ItemListModel::orderColumn, ItemListModel::deleteColumn};

// The cells of `row` that hold a control and are shown, in reading order.
std::vector<QWidget*> cellsOf(const ItemTable& table, int row)
{
    std::vector<QWidget*> cells;
    // Hidden columns are left out, which shifts later indexes: with the order column hidden, the
    // delete cell is child 1 instead of 2.
    for (const auto column : cellColumns)
        if (QWidget* cell = table.cellControl(row, column); cell && !table.isColumnHidden(column))
            cells.push_back(cell);
    return cells;
}

// One row: a list item named for its application, whose children are its cells.
class RowAccessible final : public QAccessibleInterface {
public:
    RowAccessible(ItemTable* table, int row)
        : table_(table)
        , row_(row)
    {
    }

    // The row number is fixed at creation and may outlive its row, so the methods that read row
    // data check this first.
    bool isValid() const override { return table_ && row_ < table_->rowCount(); }
    // With no object, Qt cannot find this interface from a widget, which is why
    // ItemListAccessible::child() registers it explicitly.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return table_ ? table_->window()->windowHandle() : nullptr; }

    QAccessibleInterface* parent() const override { return table_ ? QAccessible::queryAccessibleInterface(table_.data()) : nullptr; }
    int childCount() const override { return isValid() ? static_cast<int>(cellsOf(*table_, row_).size()) : 0; }
    QAccessibleInterface* child(int index) const override
    {
        if (!isValid())
            return nullptr;
        const std::vector<QWidget*> cells = cellsOf(*table_, row_);
        return index >= 0 && index < static_cast<int>(cells.size())
            ? QAccessible::queryAccessibleInterface(cells[static_cast<std::size_t>(index)])
            : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!isValid() || !child)
            return -1;
        const std::vector<QWidget*> cells = cellsOf(*table_, row_);
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (child->object() == cells[i])
                return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* cell = child(i); cell && cell->rect().contains(x, y))
                return cell;
        return nullptr;
    }
    // The delegate's controls refuse focus, so the row is the deepest element that reports it.
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid() || kind != QAccessible::Name)
            return {};
        const ItemListRow& row = table_->rows().rows()[static_cast<std::size_t>(row_)];
        // Read as a person says it: whose icon, where it stands, then which icon when it has a name.
        QString name = row.owner + QStringLiteral("，") + row.position;
        if (!row.detail.isEmpty())
            name += QStringLiteral("，") + row.detail;
        return name;
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QWidget* viewport = table_->viewport();
        const QPoint topLeft = viewport->mapToGlobal(QPoint(0, table_->rowViewportPosition(row_)));
        return {topLeft, QSize(viewport->width(), table_->rowHeight(row_))};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = table_->selectionModel()->isRowSelected(row_);
        state.focused = table_->hasFocus() && table_->currentIndex().row() == row_;
        const QRect shown = table_->viewport()->rect();
        const int top = table_->rowViewportPosition(row_);
        // A partly visible row is not offscreen. In a viewport 300 high, a row of 40 is offscreen
        // at top -40 or 300, but not at -39 or 299.
        state.offscreen = top + table_->rowHeight(row_) <= 0 || top >= shown.height();
        state.invisible = !table_->isVisible();
        return state;
    }

private:
    QPointer<ItemTable> table_;
    int row_;
};

// A cell holding a row's controls, named by its column and placed under its row.
class CellAccessible final : public QAccessibleWidget {
public:
    CellAccessible(QWidget* holder, ItemTable* table)
        : QAccessibleWidget(holder, QAccessible::Cell)
        , table_(table)
    {
    }

    QAccessibleInterface* parent() const override
    {
        if (!table_)
            return nullptr;
        const auto [row, column] = place();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(table_.data());
        return row >= 0 && list ? list->child(row) : list;
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name || !table_)
            return QAccessibleWidget::text(kind);
        const auto [row, column] = place();
        return column >= 0 ? table_->rows().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    }

private:
    // Searched afresh on each call, because a stored row number would go stale as rows shift.
    // Callers check table_ first; {-1, -1} means no cell holds this widget, and parent() then
    // falls back to the list.
    std::pair<int, int> place() const
    {
        for (int row = 0; row < table_->rowCount(); ++row)
            for (const auto column : cellColumns)
                if (table_->cellControl(row, column) == widget())
                    return {row, column};
        return {-1, -1};
    }

    QPointer<ItemTable> table_;
};

ItemTable* tableOfHolder(QObject* object)
{
    auto* holder = qobject_cast<QWidget*>(object);
    QWidget* viewport = holder ? holder->parentWidget() : nullptr;
    auto* table = viewport ? qobject_cast<ItemTable*>(viewport->parentWidget()) : nullptr;
    // A header's viewport also has the table as its grandparent; comparing with the table's own
    // viewport rules it out.
    return table && table->viewport() == viewport ? table : nullptr;
}

// Qt calls this with the object's class name, then with those of its base classes until a factory
// answers, so null passes the object on. Qt's cache takes ownership of the interface returned.
QAccessibleInterface* itemListFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(ItemTable::staticMetaObject.className()))
        if (auto* table = qobject_cast<ItemTable*>(object))
            return new ItemListAccessible(table);
    if (className == QLatin1String("QWidget"))
        if (ItemTable* table = tableOfHolder(object); table && object->objectName() != QLatin1String("qt_scrollarea_viewport"))
            return new CellAccessible(static_cast<QWidget*>(object), table);
    return nullptr;
}

}  // namespace

void ItemListAccessible::install()
{
    installAccessibleFactory(&itemListFactory);
}

ItemListAccessible::ItemListAccessible(ItemTable* table)
    : QAccessibleWidget(table, QAccessible::List)
{
    // The connections are made once, to the model of this moment, so the table needs its model
    // before this interface is created.
    QAbstractItemModel* model = table->model();
    // watcher_ is the context object, so the captured pointer is not used once this interface is
    // gone. A change of data alone needs no drop, as rows read their text when asked.
    const auto drop = [this] { dropRows(); };
    QObject::connect(model, &QAbstractItemModel::modelReset, &watcher_, drop);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, &watcher_, drop);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &watcher_, drop);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &watcher_, drop);
}

ItemListAccessible::~ItemListAccessible()
{
    dropRows();
}

ItemTable* ItemListAccessible::table() const
{
    return static_cast<ItemTable*>(widget());
}

void ItemListAccessible::dropRows()
{
    // An id of 0 marks a row that was not asked for. Deleting an id destroys its RowAccessible, so
    // a pointer to a row must not be kept across a drop.
    for (const QAccessible::Id id : rows_)
        if (id)
            QAccessible::deleteAccessibleInterface(id);
    rows_.clear();
}

int ItemListAccessible::childCount() const
{
    return table() ? table()->rowCount() : 0;
}

QAccessibleInterface* ItemListAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    const auto at = static_cast<std::size_t>(index);
    // Asking for row 5 first makes six slots, with 0 to 4 left at 0. Later requests return the
    // same interface, which the pointer comparison in indexOfChild() relies on.
    if (rows_.size() <= at)
        rows_.resize(at + 1, 0);
    if (!rows_[at])
        rows_[at] = QAccessible::registerAccessibleInterface(new RowAccessible(table(), index));
    return QAccessible::accessibleInterface(rows_[at]);
}

int ItemListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] && QAccessible::accessibleInterface(rows_[i]) == child)
            return static_cast<int>(i);
    return -1;
}

QAccessibleInterface* ItemListAccessible::childAt(int x, int y) const
{
    if (!table())
        return nullptr;
    // A screen point over the header falls outside the viewport and gives null. The result is the
    // row; its own childAt() goes on to the cell.
    const QPoint local = table()->viewport()->mapFromGlobal(QPoint(x, y));
    if (!table()->viewport()->rect().contains(local))
        return nullptr;
    const int row = table()->rowAt(local.y());
    return row >= 0 ? child(row) : nullptr;
}

QAccessibleInterface* ItemListAccessible::focusChild() const
{
    // An invalid current index has row -1, so a table without focus and one without a current row
    // both give null.
    const int row = table() && table()->hasFocus() ? table()->currentIndex().row() : -1;
    return row >= 0 ? child(row) : nullptr;
}

}  // namespace lilanbao
