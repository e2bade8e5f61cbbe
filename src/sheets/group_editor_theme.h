#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace lilanbao::group_editor_theme {

// The group editor's named colours; each has a light and a dark value.
enum class Colour { paper, surface, ink, muted, rule, accent, accentInk, selected };

// `colour` as drawn in the dark appearance or the light one.
QColor resolve(Colour colour, bool dark);
// Whether `widget` is drawn in the dark appearance: the application palette, which follows the
// system's appearance, has a dark window colour. (The widget's own palette may be themed.)
bool isDark(const QWidget& widget);
// `colour` for `widget`'s appearance.
QColor colourFor(const QWidget& widget, Colour colour);

QFont titleFont();    // 20 semibold
QFont bodyFont();     // 13 regular
QFont nameFont();     // 13 medium
QFont controlFont();  // 12 medium
QFont captionFont();  // 11 regular

inline constexpr int margin = 24;
inline constexpr int gap = 12;
inline constexpr int rowHeight = 44;
inline constexpr int corner = 8;
inline constexpr int symbolSize = 14;

// The id standing for "no group" in the drawer tabs and the group editor.
inline constexpr const char* ungroupedID = "__ungrouped";

}  // namespace lilanbao::group_editor_theme
