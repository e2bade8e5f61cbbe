#pragma once

#include "settings_window/item_list_model.h"

#include <QTableView>

namespace lilanbao {

class ItemCellDelegate;

// The settings window's item list. It shows the rows it is given, keeps the selected row across
// updates, and reports what the user asks of a row — a position, a move, a deletion, opening it —
// by the row's key. Rows can be dragged to a new place while reordering is allowed.
class ItemTable final : public QTableView {
    Q_OBJECT
public:
    explicit ItemTable(QWidget* parent = nullptr);

    // Replaces the rows; the row selected before stays selected if it is still shown.
    void setRows(std::vector<ItemListRow> rows);
    const ItemListModel& rows() const { return model_; }
    int rowCount() const { return model_.rowCount(); }
    // The selected row, or -1.
    int currentRow() const;
    // The control widget of a row's position, order or delete cell.
    QWidget* cellControl(int row, ItemListModel::Column column) const;

    void setReorderEnabled(bool enabled) { reorderEnabled_ = enabled; }
    bool reorderEnabled() const { return reorderEnabled_; }

signals:
    void positionChosen(const QString& key, const QString& position);
    void moveRequested(const QString& key, int delta);
    void deleteRequested(const QString& key);
    void openRequested(const QString& key);
    // A dragged row was dropped; `to` is its final index.
    void rowDropped(int from, int to);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void openCellControls();

    ItemListModel model_;
    ItemCellDelegate* delegate_ = nullptr;
    QString selectedKey_;  // carried across a reset of the rows
    bool reorderEnabled_ = false;
    int draggedRow_ = -1;
    bool dragging_ = false;
    QPoint pressedAt_;
};

}  // namespace lilanbao
