#pragma once

#include <QTableWidget>

namespace lilanbao {

// The settings window's item list: five columns of cell widgets, and rows that can be dragged
// to a new place while reordering is allowed.
class ItemTable final : public QTableWidget {
    Q_OBJECT
public:
    enum Column { numberColumn, itemColumn, sectionColumn, orderColumn, deleteColumn };

    explicit ItemTable(QWidget* parent = nullptr);

    void setReorderEnabled(bool enabled) { reorderEnabled_ = enabled; }
    bool reorderEnabled() const { return reorderEnabled_; }

signals:
    // A dragged row was dropped; `to` is its final index.
    void rowDropped(int from, int to);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool reorderEnabled_ = false;
    int draggedRow_ = -1;
    bool dragging_ = false;
    QPoint pressedAt_;
};

}  // namespace lilanbao
