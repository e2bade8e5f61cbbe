/*
 * Turns a named colour and a widget's appearance into a concrete QColor, and builds the editor's
 * fonts. colourFor passes the answer of isDark to resolve, which picks one half of a table entry.
 * Nothing is cached, so code that keeps a colour must ask again after the palette changes.
 */
#include "sheets/group_editor_theme.h"

#include <QApplication>
#include <QWidget>

#include <array>

namespace lilanbao::group_editor_theme {
namespace {

struct Pair {
    std::array<double, 3> light;
    std::array<double, 3> dark;
};

// Indexed by Colour.
constexpr std::array<Pair, 8> values = {{
    {{0.984, 0.987, 0.985}, {0.105, 0.137, 0.16}},   // paper
    {{0.945, 0.963, 0.968}, {0.15, 0.187, 0.213}},   // surface
    {{0.105, 0.176, 0.219}, {0.91, 0.946, 0.956}},   // ink
    {{0.355, 0.422, 0.458}, {0.665, 0.745, 0.78}},   // muted
    {{0.851, 0.887, 0.9}, {0.25, 0.31, 0.346}},      // rule
    {{0.0, 0.41, 0.535}, {0.36, 0.75, 0.86}},        // accent
    {{0.99, 0.995, 0.994}, {0.055, 0.13, 0.16}},     // accentInk
    {{0.875, 0.938, 0.953}, {0.137, 0.278, 0.327}},  // selected
}};

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

}  // namespace

QColor resolve(Colour colour, bool dark)
{
    // The enumerator's value is the index and is not range-checked, so table and enum must keep
    // the same order: accent is 5 and reads the sixth pair.
    const Pair& pair = values[static_cast<std::size_t>(colour)];
    const auto& rgb = dark ? pair.dark : pair.light;
    return QColor::fromRgbF(static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]));
}

bool isDark(const QWidget& widget)
{
    // Lightness runs from 0 to 255: 127 still counts as dark, 128 as light.
    return QApplication::palette(&widget).color(QPalette::Window).lightness() < 128;
}

QColor colourFor(const QWidget& widget, Colour colour)
{
    return resolve(colour, isDark(widget));
}

QFont titleFont()
{
    return systemFont(20, QFont::DemiBold);
}

QFont bodyFont()
{
    return systemFont(13, QFont::Normal);
}

QFont nameFont()
{
    return systemFont(13, QFont::Medium);
}

QFont controlFont()
{
    return systemFont(12, QFont::Medium);
}

QFont captionFont()
{
    return systemFont(11, QFont::Normal);
}

}  // namespace lilanbao::group_editor_theme
