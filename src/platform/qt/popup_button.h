#pragma once

#include <QComboBox>

namespace lilanbao {

// A popup button as a Mac user knows it. On a closed popup, Space and the arrow keys open the menu
// instead of changing the value, and the wheel scrolls whatever the popup sits in; a value changes
// only when it is chosen from the open menu (Return or a click) or through an accessibility action.
// Keys that would otherwise step the value of a closed popup go on to its parent, so a row's popup
// never moves its row behind the person's back.
//
// Screen readers read its current value through the text interface (the name stays the value, as
// AT-SPI expects of a combo box, and the label that names it says what it is for); the open list
// marks the current option as selected, a closed one marks none.
class PopupButton : public QComboBox {
    Q_OBJECT
public:
    explicit PopupButton(QWidget* parent = nullptr);

    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // A popup in a row scrolled out of sight (opened by a screen reader) first scrolls its row
    // into view, so the menu opens beside it and not over whatever covers the row.
    void bringIntoView();
    // The list's current and selected option is the popup's value as it opens.
    void markCurrentOption();
    // Tells a screen reader the option the open list starts on, which is the popup's value.
    void tellCurrentOption();
    // An option selected without becoming the list's current one was chosen through an
    // accessibility action (a screen reader's Toggle); moving through the list with the keys or
    // the mouse moves both. The choice is committed as a click on the option would.
    void optionSelected();
    void commit(int index);
};

}  // namespace lilanbao
