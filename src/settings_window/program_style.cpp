/*
 * Draws check box and radio button indicators in place of the base style and adds a focus ring
 * over some push buttons; other elements go to the base style unchanged. drawPrimitive sends both
 * kinds of indicator to drawIndicator, which takes state and colours from the style option.
 * Nothing is stored between calls, so a new palette shows at the next paint.
 */
#include "settings_window/program_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace lilanbao {

namespace {

// The share is the weight of the first colour, from 0 to 1: at 0.85, white mixed with black gives
// a light grey of 0.85. Alpha is not carried over, so the result is opaque.
QColor mixed(const QColor& a, const QColor& b, double share)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() * share + b.redF() * (1 - share)),
                            static_cast<float>(a.greenF() * share + b.greenF() * (1 - share)),
                            static_cast<float>(a.blueF() * share + b.blueF() * (1 - share)));
}

void drawIndicator(bool radio, const QStyleOption& option, QPainter& painter)
{
    const QPalette& palette = option.palette;
    // A partly checked box counts as on here, so it gets the accent fill under its dash.
    const bool on = option.state & (QStyle::State_On | QStyle::State_NoChange);
    const bool enabled = option.state & QStyle::State_Enabled;
    // Square and centred: the base style may hand a rectangle a pixel off square.
    const int side = std::min(option.rect.width(), option.rect.height());
    // A rectangle of 17 by 16 gives a side of 16. The half-pixel inset puts the one-pixel outline
    // on pixel centres, where it stays sharp, and leaves a box 15 wide.
    const QRectF box =
        QRectF(option.rect.x() + (option.rect.width() - side) / 2, option.rect.y() + (option.rect.height() - side) / 2, side, side)
            .adjusted(0.5, 0.5, -0.5, -0.5);

    // A disabled indicator keeps the base fill even when on; its mark then uses the disabled text
    // colour, as the highlighted text colour is meant for the accent fill.
    QColor fill = on && enabled ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base);
    // Pressing shifts the fill 15 percent towards the text colour, which darkens a light fill
    // under dark text and lightens a dark one under light text.
    if (option.state & QStyle::State_Sunken)
        fill = mixed(fill, palette.color(QPalette::Text), 0.85);
    const QColor outline = on && enabled ? palette.color(QPalette::Highlight) : ProgramStyle::controlOutline(palette);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    if (radio)
        painter.drawEllipse(box);
    else
        painter.drawRoundedRect(box, 2.5, 2.5);

    const QColor mark = enabled ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Disabled, QPalette::Text);
    if (radio && (option.state & QStyle::State_On)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark);
        // This is a radius: a box 15 wide gets a dot 6 across.
        const double dot = box.width() * 0.2;
        painter.drawEllipse(box.center(), dot, dot);
    } else if (!radio && (option.state & QStyle::State_NoChange)) {
        // The partly checked state is tested before the checked one, so the dash wins if both
        // flags are set.
        painter.setPen(QPen(mark, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(box.left() + box.width() * 0.28, box.center().y()),
                         QPointF(box.right() - box.width() * 0.28, box.center().y()));
    } else if (!radio && (option.state & QStyle::State_On)) {
        QPainterPath check;
        check.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
        check.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
        check.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.30);
        painter.setPen(QPen(mark, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // drawPath fills open paths as well, and the brush still holds the box's fill.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    }
    painter.restore();
}

}  // namespace

ProgramStyle::ProgramStyle()
    : QProxyStyle()
{
}

QColor ProgramStyle::controlOutline(const QPalette& palette)
{
    return mixed(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.5);
}

void ProgramStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) {
        drawIndicator(element == PE_IndicatorRadioButton, *option, *painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ProgramStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // The base style draws first, so the ring ends up on top of the bevel.
    QProxyStyle::drawControl(element, option, painter, widget);
    // A flat button has no bevel, and the base style draws its focus on the bevel only; a default
    // button's bevel is ringed already, with or without the focus.
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    // The cast gives null for other option types. The last flag limits the ring to focus that came
    // by keyboard.
    if (element == CE_PushButtonBevel && button && (button->features & (QStyleOptionButton::Flat | QStyleOptionButton::DefaultButton))
        && (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 4, 4);

        painter->restore();
    }
}

}  // namespace lilanbao
