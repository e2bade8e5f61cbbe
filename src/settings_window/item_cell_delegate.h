#pragma once

#include <QStyledItemDelegate>

namespace lilanbao {

// Draws the item list's number and item cells, and makes the controls of its position, order
// and delete cells. The controls change nothing themselves: they report what was asked for,
// naming the row by its key.
class ItemCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The side of the icon in the item cell, in points.
    static constexpr int iconSize = 29;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // The model is read-only: a chosen position travels as `positionChosen`.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void positionChosen(const QString& key, const QString& position) const;
    void moveRequested(const QString& key, int delta) const;
    void deleteRequested(const QString& key) const;

private:
    void paintItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

}  // namespace lilanbao
