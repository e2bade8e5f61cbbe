/*
 * Paints a push button entirely by itself in one of three styles: primary, secondary and tab.
 * Colours come from foreground() and background(), which combine the style with the enabled,
 * checked, hovered and pressed states, and the event handlers keep those flags current and ask for
 * a repaint. Keyboard focus shows in two ways: tabs get a thin border governed by
 * keyboardFocusVisible_, the other styles an outer ring whenever they have the focus.
 */
#include "sheets/group_editor_button.h"

#include "sheets/group_editor_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace lilanbao {

using group_editor_theme::Colour;

GroupEditorButton::GroupEditorButton(const QString& title, Style style, QWidget* parent)
    : QPushButton(title, parent)
    , style_(style)
{
    setFont(group_editor_theme::controlFont());
    setFlat(true);
    setCheckable(style == Style::tab);
    // Tabs take the focus when clicked; the other buttons, as on the Mac, only from the keyboard,
    // so their focus ring always means keyboard focus.
    setFocusPolicy(style == Style::tab ? Qt::StrongFocus : Qt::TabFocus);
    setAutoDefault(false);
    setAttribute(Qt::WA_Hover);
    // update() has several overloads; the empty qOverload picks the one without arguments.
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

// Has an effect on tabs only; the other styles show their ring from hasFocus() alone.
void GroupEditorButton::setKeyboardFocusVisible(bool visible)
{
    if (style_ != Style::tab || keyboardFocusVisible_ == visible)
        return;
    keyboardFocusVisible_ = visible;
    update();
}

QColor GroupEditorButton::foreground() const
{
    const auto colour = [this](Colour c) { return group_editor_theme::colourFor(*this, c); };
    switch (style_) {
    case Style::primary:
        return colour(isEnabled() ? Colour::accentInk : Colour::muted);
    case Style::secondary:
        return colour(isEnabled() ? Colour::ink : Colour::muted);
    case Style::tab:
        return colour(isChecked() ? Colour::accent : Colour::muted);
    }
    return {};
}

QColor GroupEditorButton::background() const
{
    const auto colour = [this](Colour c) { return group_editor_theme::colourFor(*this, c); };
    QColor fill;
    switch (style_) {
    case Style::primary:
        fill = colour(isEnabled() ? Colour::accent : Colour::surface);
        break;
    case Style::secondary:
        fill = colour(Colour::surface);
        break;
    case Style::tab:
        // Checked wins over hovered, and a tab that is neither has no fill at all.
        fill = isChecked() ? colour(Colour::selected) : hovered_ ? colour(Colour::surface) : QColor(Qt::transparent);
        break;
    }
    if (pressed_) {
        // 12 % of the foreground blended into the background.
        const QColor ink = foreground();
        // The alpha is read before the fill is replaced. An opaque fill stays opaque, while a
        // transparent one rises to 0.12, without which a press on it would not show. A channel of
        // 1.0 under an ink of 0 becomes 0.88.
        const double a = fill.alphaF();
        fill = QColor::fromRgbF(static_cast<float>(fill.redF() * 0.88 + ink.redF() * 0.12),
                                static_cast<float>(fill.greenF() * 0.88 + ink.greenF() * 0.12),
                                static_cast<float>(fill.blueF() * 0.88 + ink.blueF() * 0.12), static_cast<float>(std::max(a, 0.12)));
    }
    return fill;
}

bool GroupEditorButton::showsFocusBorder() const
{
    return style_ == Style::tab && keyboardFocusVisible_ && hasFocus();
}

bool GroupEditorButton::showsFocusRing() const
{
    return style_ != Style::tab && hasFocus();
}

void GroupEditorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the focus ring, the face draws 3 inside the bounds and the ring around it.
    const bool ring = showsFocusRing();
    // The half pixel centres the 1 wide border on a pixel row, so it stays sharp. With the ring,
    // the face starts at 3.5 and the ring's line at 1, hence a corner radius smaller by 2.5, which
    // keeps both curves parallel.
    const double inset = ring ? 3.5 : 0.5;
    const double corner = ring ? group_editor_theme::corner - 2.5 : group_editor_theme::corner;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), corner, corner);
    painter.fillPath(shape, background());
    if (showsFocusBorder()) {
        painter.setPen(QPen(group_editor_theme::colourFor(*this, Colour::accent), 1));
        painter.drawPath(shape);
    }
    if (ring) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), group_editor_theme::corner, group_editor_theme::corner);
        QColor accent = group_editor_theme::colourFor(*this, Colour::accent);
        accent.setAlphaF(0.75f);
        painter.setPen(QPen(accent, 2));
        painter.drawPath(outline);
    }
    const QColor ink = foreground();
    painter.setPen(ink);
    painter.setFont(font());
    QRect area = rect();
    if (!icon().isNull()) {
        // The symbol hugs the title: both centred together.
        const int symbol = group_editor_theme::symbolSize;
        // The added 6 is the gap between symbol and title. Were the symbol 16 and the title 50
        // wide, a button of 100 would have left = (100 - 16 - 56) / 2 = 14, and the title would
        // run from 36 to 86.
        const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 6;
        const int left = (width() - symbol - textWidth) / 2;
        const QRect symbolArea(left, (height() - symbol) / 2, symbol, symbol);
        QPixmap tinted = icon().pixmap(symbol, symbol);
        QPainter tint(&tinted);
        // SourceIn keeps the pixmap's transparency and replaces its colour with the ink, so the
        // symbol follows the text colour in each state.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), ink);
        // Painting on the pixmap has to end before it is drawn.
        tint.end();
        painter.drawPixmap(symbolArea, tinted);
        // QRect::right() is the last pixel inside the rectangle, so 7 beyond it leaves the gap of
        // 6.
        area.setLeft(symbolArea.right() + 7);
        painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, text());
        return;
    }
    painter.drawText(area, Qt::AlignCenter, text());
}

void GroupEditorButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QPushButton::enterEvent(event);
}

void GroupEditorButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QPushButton::leaveEvent(event);
}

void GroupEditorButton::mousePressEvent(QMouseEvent* event)
{
    // A click on a tab that already has the focus brings no focus-in event, so the border is
    // cleared here as well.
    keyboardFocusVisible_ = false;
    pressed_ = true;
    update();
    QPushButton::mousePressEvent(event);
}

void GroupEditorButton::mouseReleaseEvent(QMouseEvent* event)
{
    QPushButton::mouseReleaseEvent(event);
    pressed_ = false;
    update();
}

// Any key pressed on a tab makes its focus border visible. Left and Right are reported as a step
// of -1 or 1 and end here, because the base class would use arrow keys to move the focus itself;
// what a step does is up to the receiver.
void GroupEditorButton::keyPressEvent(QKeyEvent* event)
{
    if (style_ == Style::tab) {
        setKeyboardFocusVisible(true);
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
            emit stepped(event->key() == Qt::Key_Left ? -1 : 1);
            return;
        }
    }
    QPushButton::keyPressEvent(event);
}

// Focus that arrives by Tab, from code or by returning to the window shows the border on a tab.
void GroupEditorButton::focusInEvent(QFocusEvent* event)
{
    QPushButton::focusInEvent(event);
    // Only a click hides where the focus is: the click itself shows it.
    if (style_ == Style::tab)
        keyboardFocusVisible_ = event->reason() != Qt::MouseFocusReason;
    update();
}

void GroupEditorButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    // Cleared so that the next focus starts from its own reason and not from an earlier key press.
    keyboardFocusVisible_ = false;
    update();
}

}  // namespace lilanbao
