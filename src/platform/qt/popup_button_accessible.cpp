/*
 * Describes a popup button to assistive technology as a read-only combo box with the open list as
 * its single child. install() registers a factory that builds this interface when the object is a
 * PopupButton. The answers are read from the live widget on each call, so there is no copy of the
 * value to keep in step. Actions go back to the widget through showPopup().
 */
#include "platform/qt/popup_button_accessible.h"

#include "platform/qt/accessible_factory.h"
#include "platform/qt/popup_button.h"

#include <QAbstractItemView>

#include <algorithm>

namespace lilanbao {
namespace {

QAccessibleInterface* popupButtonAccessible(const QString&, QObject* object)
{
    if (auto* popup = qobject_cast<PopupButton*>(object))
        return new PopupButtonAccessible(popup);
    return nullptr;
}

}  // namespace

PopupButtonAccessible::PopupButtonAccessible(PopupButton* popup)
    : QAccessibleWidget(popup, QAccessible::ComboBox)
{
}

void PopupButtonAccessible::install()
{
    installAccessibleFactory(&popupButtonAccessible);
}

PopupButton* PopupButtonAccessible::popup() const
{
    // The constructor accepts only a PopupButton, so the static cast holds.
    return static_cast<PopupButton*>(widget());
}

void* PopupButtonAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast moves the pointer to the second base class; a bare `this` returned as void* would
    // be read as the wrong type.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString PopupButtonAccessible::text(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Name:
#ifdef Q_OS_MACOS
        // VoiceOver reads the name as what the popup is for and the value beside it.
        return QAccessibleWidget::text(kind);
#else
        // AT-SPI reads a combo box's name as its value and what it is for from its label.
        return popup()->currentText();
#endif
    case QAccessible::Value:
        return popup()->currentText();
    default:
        return QAccessibleWidget::text(kind);
    }
}

QAccessible::State PopupButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    // The list's visibility is also what PopupButton checks before it announces a change, so the
    // state read here agrees with what was told.
    const bool open = popup()->view() && popup()->view()->isVisible();
    state.expanded = open;
    state.collapsed = !open;
    state.editable = false;
    state.readOnly = true;
    return state;
}

int PopupButtonAccessible::childCount() const
{
    return popup()->view() ? 1 : 0;
}

QAccessibleInterface* PopupButtonAccessible::child(int index) const
{
    return index == 0 && popup()->view() ? QAccessible::queryAccessibleInterface(popup()->view()) : nullptr;
}

int PopupButtonAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // Compares the underlying objects, not the interface pointers; -1 means the interface is not
    // the list's.
    return child && popup()->view() && child->object() == popup()->view() ? 0 : -1;
}

QStringList PopupButtonAccessible::actionNames() const
{
    return {showMenuAction(), pressAction()};
}

void PopupButtonAccessible::doAction(const QString& action)
{
    // Both actions do the same, and a disabled popup ignores them. Going through showPopup() also
    // scrolls the row into view, marks the current option and announces the opening.
    if ((action == showMenuAction() || action == pressAction()) && popup()->isEnabled())
        popup()->showPopup();
}

QStringList PopupButtonAccessible::keyBindingsForAction(const QString& action) const
{
    // Must match PopupButton::keyPressEvent(), where Space opens the menu.
    if (action == showMenuAction() || action == pressAction())
        return {QStringLiteral("Space")};
    return {};
}

// The empty range agrees with selectionCount(), which reports no selections.
void PopupButtonAccessible::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

QString PopupButtonAccessible::text(int startOffset, int endOffset) const
{
    const QString value = popup()->currentText();
    // A negative or too large end means the end of the value. It is settled first because the
    // clamp below needs an upper bound of at least 0. With a value of five characters, (2, -1)
    // gives the last three, and (9, 3) gives an empty string.
    if (endOffset < 0 || endOffset > value.size())
        endOffset = static_cast<int>(value.size());
    startOffset = std::clamp(startOffset, 0, endOffset);
    return value.mid(startOffset, endOffset - startOffset);
}

int PopupButtonAccessible::characterCount() const
{
    // Counts QString's UTF-16 units, the same units the offsets in text() use.
    return static_cast<int>(popup()->currentText().size());
}

QRect PopupButtonAccessible::characterRect(int) const
{
    return {};
}

int PopupButtonAccessible::offsetAtPoint(const QPoint&) const
{
    return -1;
}

QString PopupButtonAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = offset;
    *endOffset = offset;
    return {};
}

}  // namespace lilanbao
