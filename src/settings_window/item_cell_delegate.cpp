/*
 * Paints the number and item cells of the item list and builds live controls for the position,
 * order and delete cells. paint() has the style draw an empty background first, then adds the
 * number or calls paintItem(). createEditor() wraps the controls in a holder, setEditorData()
 * refreshes them from the model and updateEditorGeometry() fits the holder to its cell. A click
 * becomes a signal with the row's key, read at that moment through a persistent index, so it names
 * the right item after rows have shifted.
 */
#include "settings_window/item_cell_delegate.h"

#include "platform/qt/accessible_names.h"
#include "platform/qt/popup_button.h"

#include "settings/positions.h"
#include "settings_window/item_list_model.h"
#include "settings_window/labels.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QToolButton>

namespace lilanbao {
namespace {

constexpr int itemLeading = 8;
constexpr int iconToText = 9;
constexpr int lineSpacing = 2;
constexpr int positionWidth = 94;

// Keeps the family of the view's font but fixes the size in pixels, so the text stays in
// proportion to the fixed icon size.
QFont fontOf(const QStyleOptionViewItem& option, int pixelSize, QFont::Weight weight)
{
    QFont font = option.font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Row numbers in digits of one width, so "01" and "11" line up.
QFont numberFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

QColor textColour(const QStyleOptionViewItem& option, bool secondary)
{
    return option.palette.color(secondary ? QPalette::PlaceholderText : QPalette::Text);
}

// A cell's control, centred in a transparent holder that fills the cell.
QWidget* centredIn(QWidget* parent, std::initializer_list<QWidget*> controls)
{
    // The holder has to stay a direct child of the viewport, because tableOfHolder() recognises it
    // by that parentage. Adding a control to the layout makes the holder its parent, so both are
    // deleted together.
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(2, 4, 2, 4);
    row->setSpacing(1);
    row->addStretch(1);
    for (QWidget* control : controls)
        row->addWidget(control);
    row->addStretch(1);
    return holder;
}

// The index turns invalid when its row is removed or the model is reset; the signals then carry an
// empty key.
QString keyAt(const QPersistentModelIndex& index)
{
    return index.isValid() ? index.data(ItemListModel::KeyRole).toString() : QString();
}

}  // namespace

void ItemCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row background as the style draws it, without content. Rows are selected (the arrows
    // and the keyboard act on them) but never highlighted.
    QStyleOptionViewItem background(option);
    // This fills in text and icon from the model, so the clearing has to come after it. Left in, a
    // position cell's text would be drawn behind its popup.
    initStyleOption(&background, index);
    background.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    const QWidget* view = option.widget;
    QStyle* style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);

    switch (index.column()) {
    case ItemListModel::numberColumn:
        painter->save();
        painter->setFont(numberFont());
        painter->setPen(textColour(option, true));
        painter->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        painter->restore();
        break;
    case ItemListModel::itemColumn:
        paintItem(painter, option, index);
        break;
    default:
        break;  // covered by the cell's control
    }
}

void ItemCellDelegate::paintItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    // A cell 200 wide and 40 high at the origin leaves x 8 to 195 and y 4 to 35; the icon then
    // covers x 8 to 36 and y 5 to 33.
    const QRect cell = option.rect.adjusted(itemLeading, 4, -4, -4);
    const QRect iconRect(cell.left(), cell.center().y() - iconSize / 2, iconSize, iconSize);
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.canConvert<QPixmap>() && !decoration.value<QPixmap>().isNull()) {
        const QPixmap icon = decoration.value<QPixmap>();
        // Sizes are device-independent, so a 58 by 58 pixmap with ratio 2 counts as 29 by 29.
        // Others are scaled up or down with their proportions kept: 40 by 20 becomes 29 by 14.
        const QSize drawn = icon.deviceIndependentSize().toSize().scaled(iconRect.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), drawn);
        target.moveCenter(iconRect.center());
        painter->drawPixmap(target, icon);
    } else {
        painter->setFont(fontOf(option, 13, QFont::Normal));
        painter->setPen(textColour(option, true));
        painter->drawText(iconRect, Qt::AlignCenter, QStringLiteral("▢"));
    }

    // QRect::right() is the last pixel inside, hence the + 1. With the icon ending at x 36 and the
    // cell at 195, the text starts at 46 and is 150 wide, ending at 195 too.
    const QRect textRect(iconRect.right() + 1 + iconToText, cell.top(), cell.right() - iconRect.right() - iconToText, cell.height());
    const QFont nameFont = fontOf(option, 13, QFont::DemiBold);
    const QFont detailFont = fontOf(option, 11, QFont::Normal);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString detail = index.data(ItemListModel::DetailRole).toString();
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics detailMetrics(detailFont);
    // Name and detail are centred as one block: heights of 18 and 15 give 18 + 2 + 15 = 35, so the
    // name starts 17 above the middle.
    const int block = nameMetrics.height() + (detail.isEmpty() ? 0 : lineSpacing + detailMetrics.height());
    QRect line(textRect.left(), textRect.center().y() - block / 2, textRect.width(), nameMetrics.height());
    painter->setFont(nameFont);
    painter->setPen(textColour(option, false));
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, nameMetrics.elidedText(name, Qt::ElideRight, line.width()));
    if (!detail.isEmpty()) {
        line = QRect(line.left(), line.bottom() + 1 + lineSpacing, line.width(), detailMetrics.height());
        painter->setFont(detailFont);
        painter->setPen(textColour(option, true));
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(detail, Qt::ElideRight, line.width()));
    }
    painter->restore();
}

QSize ItemCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The icon's 29 plus the 4 that paintItem() trims above and below make 37; in a lower row the
    // icon would run past the trimmed cell.
    size.setHeight(std::max(size.height(), iconSize + 8));
    return size;
}

QWidget* ItemCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The controls outlive this call, while a plain index is only good during it. The persistent
    // copy follows its row as others are inserted, removed or moved.
    const QPersistentModelIndex at(index);
    const QModelIndex itemCell = index.siblingAtColumn(ItemListModel::itemColumn);
    const QString owner = itemCell.data(Qt::DisplayRole).toString();
    switch (index.column()) {
    case ItemListModel::positionColumn: {
        auto* position = new PopupButton();
        position->setFocusPolicy(Qt::NoFocus);  // the list is one Tab stop; its keys open this popup
        for (const std::string_view name : categories)
            position->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        position->setFixedWidth(positionWidth);
        position->setToolTip(index.data(Qt::ToolTipRole).toString());  // the model's, already plain
        // activated fires for a person's choice and not for setCurrentText(), so the refresh in
        // setEditorData() is not reported as a choice. Picking the current entry again does fire
        // it.
        connect(position, &QComboBox::activated, this,
                [this, at, position](int) { emit positionChosen(keyAt(at), position->currentText()); });
        QWidget* holder = centredIn(parent, {position});
        nameForScreenReaders(*position, QStringLiteral("设置") + owner + QStringLiteral("的位置"));
        return holder;
    }
    case ItemListModel::orderColumn: {
        const QString title = itemCell.data(ItemListModel::TitleRole).toString();
        auto* up = symbolButton(QStringLiteral("chevron.up"), QStringLiteral("上移 ") + title);
        auto* down = symbolButton(QStringLiteral("chevron.down"), QStringLiteral("下移 ") + title);
        up->setAccessibleName(QStringLiteral("上移 ") + owner);
        down->setAccessibleName(QStringLiteral("下移 ") + owner);
        for (QToolButton* arrow : {up, down})
            arrow->setFocusPolicy(Qt::NoFocus);
        connect(up, &QToolButton::clicked, this, [this, at] { emit moveRequested(keyAt(at), -1); });
        connect(down, &QToolButton::clicked, this, [this, at] { emit moveRequested(keyAt(at), 1); });
        return centredIn(parent, {up, down});
    }
    case ItemListModel::deleteColumn: {
        auto* remove = symbolButton(QStringLiteral("trash"), QStringLiteral("从当前配置删除 ") + owner);
        remove->setAccessibleName(QStringLiteral("删除 ") + owner);
        remove->setFocusPolicy(Qt::NoFocus);
        connect(remove, &QToolButton::clicked, this, [this, at] { emit deleteRequested(keyAt(at)); });
        return centredIn(parent, {remove});
    }
    default:
        return nullptr;
    }
}

void ItemCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    switch (index.column()) {
    case ItemListModel::positionColumn:
        if (auto* position = editor->findChild<QComboBox*>())
            position->setCurrentText(index.data(Qt::DisplayRole).toString());
        break;
    case ItemListModel::orderColumn: {
        // The buttons come back in the order centredIn() added them, up and then down; swapping
        // them in createEditor() would swap their states here.
        const auto arrows = editor->findChildren<QToolButton*>();
        if (arrows.size() == 2) {
            // In a list of three, row 0 loses up and row 2 loses down; a single row loses both.
            // The result depends on the row count too, so it has to be refreshed when rows come,
            // go or move.
            arrows[0]->setEnabled(index.row() > 0);
            arrows[1]->setEnabled(index.row() < index.model()->rowCount() - 1);
        }
        break;
    }
    default:
        break;
    }
}

void ItemCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

}  // namespace lilanbao
