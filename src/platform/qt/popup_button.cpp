#include "platform/qt/popup_button.h"

#include "platform/qt/expanded_state.h"
#include "platform/qt/popup_button_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QWheelEvent>

namespace lilanbao {

PopupButton::PopupButton(QWidget* parent)
    : QComboBox(parent)
{
    PopupButtonAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    // The list and its selection model live as long as the popup: no other is ever set.
    connect(view()->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PopupButton::optionSelected);
}

void PopupButton::showPopup()
{
    bringIntoView();
    markCurrentOption();
    const bool wasOpen = view()->isVisible();
    QComboBox::showPopup();
    if (!wasOpen && view()->isVisible()) {
        tellExpandedState(*this, true);
        tellCurrentOption();
    }
}

void PopupButton::hidePopup()
{
    const bool wasOpen = view()->isVisible();
    QComboBox::hidePopup();
    if (wasOpen && !view()->isVisible())
        tellExpandedState(*this, false);
    // A closed list marks nothing, so a reader takes the value from the text, never from an option
    // marked before the value last changed.
    if (QItemSelectionModel* selection = view()->selectionModel(); selection && selection->hasSelection())
        selection->clearSelection();
}

void PopupButton::bringIntoView()
{
    for (QWidget* holder = parentWidget(); holder; holder = holder->parentWidget()) {
        auto* list = qobject_cast<QAbstractItemView*>(holder);
        if (!list)
            continue;
        const QPoint centre = mapTo(list->viewport(), rect().center());
        if (!list->viewport()->rect().contains(centre))
            if (const QModelIndex index = list->indexAt(centre); index.isValid())
                list->scrollTo(index);
        return;
    }
}

void PopupButton::tellCurrentOption()
{
    // The list tells its focus as it shows, before a reader takes the menu as open, and Orca then
    // says only the list; the option it opens on is the popup's value, which a person should hear
    // as the menu opens. Told again once the list is up.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QAbstractItemView* list = view();
            if (!QAccessible::isActive() || !list || !list->isVisible() || !list->currentIndex().isValid())
                return;
            QAccessibleEvent focus(list, QAccessible::Focus);
            focus.setChild(list->currentIndex().row());
            QAccessible::updateAccessibility(&focus);
        },
        Qt::QueuedConnection);
}

void PopupButton::markCurrentOption()
{
    QAbstractItemView* list = view();
    if (!list || !list->selectionModel())
        return;
    const QModelIndex current = model()->index(currentIndex(), modelColumn(), rootModelIndex());
    list->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
}

void PopupButton::optionSelected()
{
    const QItemSelectionModel* selection = view()->selectionModel();
    const QModelIndexList chosen = selection->selectedIndexes();
    if (chosen.size() != 1 || chosen.front() == selection->currentIndex())
        return;
    const int index = chosen.front().row();
    // Let the list finish its own selection before the popup closes and its owner reacts; by then
    // the option must still be selected apart from the current one.
    QMetaObject::invokeMethod(
        this,
        [this, index] {
            const QItemSelectionModel* now = view()->selectionModel();
            const QModelIndexList selected = now->selectedIndexes();
            if (selected.size() == 1 && selected.front().row() == index && now->currentIndex().row() != index)
                commit(index);
        },
        Qt::QueuedConnection);
}

void PopupButton::commit(int index)
{
    if (index < 0 || index >= count())
        return;
    hidePopup();
    setCurrentIndex(index);
    emit activated(index);
    emit textActivated(itemText(index));
}

void PopupButton::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool opens = modifiers == Qt::NoModifier || modifiers == Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Space:
    case Qt::Key_F4:
        if (opens) {
            showPopup();
            event->accept();
            return;
        }
        event->ignore();
        return;
    default:
        // Home, End, the page keys and typed letters would choose an option at once; Return and
        // Escape belong to the sheet or window.
        event->ignore();
        return;
    }
}

void PopupButton::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

}  // namespace lilanbao
