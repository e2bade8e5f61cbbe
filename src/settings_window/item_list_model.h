#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <QString>

#include <vector>

namespace lilanbao {

// What the item list shows of one application's icon.
struct ItemListRow {
    QString key;       // the item's identity; intents name the row by it
    QString owner;     // the first line
    QString title;     // the icon's own name, as the order controls call it
    QString detail;    // the second line; empty: none
    QString position;  // the stored position name
    QPixmap icon;      // null: a placeholder glyph stands in
};

// The settings window's item list as a table: number, item, position, order, delete.
class ItemListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column : int { numberColumn, itemColumn, positionColumn, orderColumn, deleteColumn };
    static constexpr int columns = deleteColumn + 1;
    enum Role : int {
        KeyRole = Qt::UserRole,  // ItemListRow::key, on every column
        DetailRole,              // ItemListRow::detail, on the item column
        TitleRole,               // ItemListRow::title, on the item column
    };

    explicit ItemListModel(QObject* parent = nullptr);

    // Replaces every row; views drop and rebuild their cells.
    void setRows(std::vector<ItemListRow> rows);
    const std::vector<ItemListRow>& rows() const { return rows_; }
    // The row showing `key`, or -1.
    int rowOf(const QString& key) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<ItemListRow> rows_;
};

}  // namespace lilanbao
