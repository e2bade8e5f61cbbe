#pragma once

#include <QLineEdit>

namespace lilanbao {

// A one-line text field that a screen reader announces when it gets the focus. Qt tells the
// caret's and the selection's place before it tells the focus, and a reader that follows the caret
// (Orca) takes the field silently as its new place and then has nothing new to say when the focus
// comes; this field moves its caret once the focus has been told.
class TextField final : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

}  // namespace lilanbao
