/*
 * Serves a vector of rows to Qt's views as a read-only table. setRows swaps the whole vector
 * inside a model reset, and data answers each cell from its row's fields by column and role. Row
 * indexes change meaning with a replacement, so callers hold on to a key and use rowOf to find its
 * present row.
 */
#include "settings_window/item_list_model.h"

#include "platform/qt/plain_text.h"

namespace lilanbao {

ItemListModel::ItemListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void ItemListModel::setRows(std::vector<ItemListRow> rows)
{
    // The swap stays between these two calls: handlers of the first signal still read the old
    // rows, those of the second the new ones.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ItemListModel::rowOf(const QString& key) const
{
    // If a key occurs twice, the first row wins.
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].key == key)
            return static_cast<int>(row);
    return -1;
}

int ItemListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ItemListRow& row = rows_[static_cast<std::size_t>(index.row())];
    // Answered before the column is looked at, so the order and delete cells can name their row
    // too.
    if (role == KeyRole)
        return row.key;
    switch (index.column()) {
    case numberColumn:
        // Counted from 1 and padded to two digits: row 0 shows 01, row 99 shows 100.
        if (role == Qt::DisplayRole)
            return QString::asprintf("%02d", index.row() + 1);
        break;
    case itemColumn:
        if (role == Qt::DisplayRole)
            return row.owner;
        if (role == DetailRole)
            return row.detail;
        if (role == TitleRole)
            return row.title;
        if (role == Qt::DecorationRole && !row.icon.isNull())
            return row.icon;
        break;
    case positionColumn:
        if (role == Qt::DisplayRole)
            return row.position;
        if (role == Qt::ToolTipRole)
            return plainToolTip(QStringLiteral("设置") + row.owner + QStringLiteral("的位置"));
        break;
    default:
        break;
    }
    return {};
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section == itemColumn ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case numberColumn:
        return QStringLiteral("序号");
    case itemColumn:
        return QStringLiteral("应用");
    case positionColumn:
        return QStringLiteral("位置");
    case orderColumn:
        return QStringLiteral("排序");
    case deleteColumn:
        return QStringLiteral("删除");
    default:
        return {};
    }
}

}  // namespace lilanbao
