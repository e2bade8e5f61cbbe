#pragma once

#include <QAccessibleWidget>
#include <QObject>

#include <vector>

namespace lilanbao {

class ItemTable;

// The settings list as a screen reader meets it: a list of rows, each named for its application,
// holding its 位置, 排序 and 删除 cells with the controls in them. Qt's own table interface lists
// the model's cells and leaves the controls in them out of the tree, where neither a walk nor a
// hit test reaches them.
class ItemListAccessible final : public QAccessibleWidget {
public:
    explicit ItemListAccessible(ItemTable* table);
    ~ItemListAccessible() override;

    // Hands Qt this interface for every ItemTable and the cell interface for its controls' holders.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    ItemTable* table() const;
    // Row interfaces are made on demand and dropped whenever the rows change.
    void dropRows();

    mutable std::vector<QAccessible::Id> rows_;
    QObject watcher_;  // the model connections live as long as this interface
};

}  // namespace lilanbao
