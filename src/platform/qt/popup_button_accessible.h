#pragma once

#include <QAccessibleWidget>

namespace lilanbao {

class PopupButton;

// A popup button as a screen reader meets it: a combo box whose value is also its text, so a
// reader that takes a combo box's value from its text (as Orca does, which drops the name) speaks
// the current option; its child is the list that opens, and ShowMenu and Press open it.
class PopupButtonAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PopupButtonAccessible(PopupButton* popup);

    // Hands Qt this interface for every PopupButton.
    static void install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QStringList actionNames() const override;
    void doAction(const QString& action) override;
    QStringList keyBindingsForAction(const QString& action) const override;

    // The text interface: the current option, read only.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    PopupButton* popup() const;
};

}  // namespace lilanbao
