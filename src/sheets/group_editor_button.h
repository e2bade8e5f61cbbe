#pragma once

#include <QPushButton>

namespace lilanbao {

// The group editor's own button: a rounded, borderless button coloured by the editor's theme.
// A `tab` button is a toggle that shows a one-point accent border while it has the keyboard
// focus from a key press, and turns the left and right arrow keys into `stepped(-1 / 1)`.
class GroupEditorButton final : public QPushButton {
    Q_OBJECT
public:
    enum class Style { primary, secondary, tab };

    GroupEditorButton(const QString& title, Style style, QWidget* parent = nullptr);

    Style style() const { return style_; }
    bool hovered() const { return hovered_; }
    bool pressed() const { return pressed_; }
    bool keyboardFocusVisible() const { return keyboardFocusVisible_; }
    void setKeyboardFocusVisible(bool visible);

    // The colours for the current state and appearance.
    QColor foreground() const;
    QColor background() const;
    // Whether the accent border of a tab is drawn.
    bool showsFocusBorder() const;
    // Whether the focus ring of a primary or secondary button is drawn: while it has the focus.
    bool showsFocusRing() const;

signals:
    void stepped(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Style style_;
    bool hovered_ = false;
    bool pressed_ = false;
    bool keyboardFocusVisible_ = false;
};

}  // namespace lilanbao
