#pragma once

#include "settings_window/item_list_model.h"

#include <QPointer>
#include <QTableView>

namespace lilanbao {

class ItemCellDelegate;

// The settings window's item list. It shows the rows it is given, keeps the selected row across
// updates, and reports what the user asks of a row — a position, a move, a deletion, opening it —
// by the row's key. Rows can be dragged to a new place while reordering is allowed.
// With the keyboard the list is one Tab stop: the arrow keys select a row; Space, Return, F2 or
// Alt-Down open its position popup; Ctrl-Up and Ctrl-Down move it; Delete asks to delete it.
class ItemTable final : public QTableView {
    Q_OBJECT
public:
    explicit ItemTable(QWidget* parent = nullptr);

    // What a new set of rows does to the selection: `keep` selects the row with the key selected
    // before, if it is still shown; `clear` selects nothing and scrolls to the first row.
    enum class Selection { keep, clear };
    void setRows(std::vector<ItemListRow> rows, Selection selection = Selection::keep);
    const ItemListModel& rows() const { return model_; }
    int rowCount() const { return model_.rowCount(); }
    // The selected row, or -1.
    int currentRow() const;
    // The control widget of a row's position, order or delete cell. While the table is hidden the
    // controls are made only when first asked for, or when it shows: a scan that changes the
    // rows of a window nobody sees would otherwise build a popup and two buttons per row.
    QWidget* cellControl(int row, ItemListModel::Column column) const;

    void setReorderEnabled(bool enabled) { reorderEnabled_ = enabled; }
    bool reorderEnabled() const { return reorderEnabled_; }

signals:
    void positionChosen(const QString& key, const QString& position);
    void moveRequested(const QString& key, int delta);
    void deleteRequested(const QString& key);
    void openRequested(const QString& key);
    // The row with `key`, dragged, was dropped; `to` is its final index in the rows shown now.
    void rowDropped(const QString& key, int to);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // Accessibility events name the row; the table's own name a model cell, which the list's
    // interface does not have.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A ring round the list while it has the keyboard: with no row chosen nothing else shows it.
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The list of a position popup opened from the keyboard closing.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A row's controls are shown only while the row is in view: a scrolled-out control would
    // still tell a screen reader it is showing, at a place outside the window.
    void updateEditorGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void openCellControls();
    // The controls the rows wait for, if the rows were set while the table was hidden.
    void openPendingControls();
    bool controlsPending_ = false;
    void showControlsInViewOnly();
    // The item column takes the width the fixed columns leave, never less than its minimum.
    void fitItemColumn();
    static constexpr int minimumItemWidth = 190;

    ItemListModel model_;
    ItemCellDelegate* delegate_ = nullptr;
    QString selectedKey_;  // carried across a reset of the rows; empty: select nothing
    bool reorderEnabled_ = false;
    // The grabbed row by its key: the rows may be replaced before the drop.
    QString draggedKey_;
    bool dragging_ = false;
    QPoint pressedAt_;
    QPointer<QWidget> popupList_;  // the list of a position popup opened from the keyboard
};

}  // namespace lilanbao
