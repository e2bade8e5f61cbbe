#pragma once

#include <QProxyStyle>

namespace lilanbao {

// The style of every window of the program: the platform's base style, with check boxes and
// radio buttons whose outlines stand out from the surface in both appearances (at least 3:1), and
// a focus ring on flat buttons, which the base style leaves unmarked.
class ProgramStyle final : public QProxyStyle {
    Q_OBJECT
public:
    ProgramStyle();

    // The outline of an unchecked check box or radio button: halfway between the text and the
    // window colour, so it holds 3:1 against the window and the list rows in either appearance.
    static QColor controlOutline(const QPalette& palette);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget = nullptr) const override;
};

}  // namespace lilanbao
