#include "settings_window/appearance.h"

#include <QApplication>
#include <QStyle>

namespace lilanbao {

QPalette paletteForAppearance(bool dark)
{
    QPalette palette = QApplication::style()->standardPalette();
    if (!dark)
        return palette;
    // Greys close to the system's dark windows, with text light enough to read on them.
    const QColor window(0x1E, 0x1E, 0x20);
    const QColor base(0x26, 0x26, 0x29);
    const QColor alternate(0x2C, 0x2C, 0x30);
    const QColor button(0x36, 0x36, 0x3A);
    const QColor text(0xEB, 0xEB, 0xF0);
    const QColor secondary(0x98, 0x98, 0x9F);
    const QColor accent(0x0A, 0x84, 0xFF);
    // The disabled group gets every role too: roles left to the light standard palette show
    // through as light strokes (the etched shadow of a disabled menu entry drew it brighter
    // than an enabled one).
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, alternate);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::ToolTipBase, base);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::PlaceholderText, secondary);
        palette.setColor(group, QPalette::Highlight, accent);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Light, QColor(0x48, 0x48, 0x4D));
        palette.setColor(group, QPalette::Midlight, QColor(0x3A, 0x3A, 0x3E));
        palette.setColor(group, QPalette::Mid, QColor(0x4A, 0x4A, 0x50));
        palette.setColor(group, QPalette::Dark, QColor(0x12, 0x12, 0x14));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        palette.setColor(group, QPalette::Link, accent);
    }
    const QColor faint(0x6A, 0x6A, 0x70);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x4A, 0x4A, 0x50));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, faint);
    palette.setColor(QPalette::Disabled, QPalette::Light, window);  // no etched shadow
    palette.setColor(QPalette::Disabled, QPalette::WindowText, faint);
    palette.setColor(QPalette::Disabled, QPalette::Text, faint);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, faint);
    return palette;
}

}  // namespace lilanbao
