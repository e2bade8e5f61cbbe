#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

namespace lilanbao {

// A label in the settings window's type scale; `secondary` dims it like the system's secondary
// label colour.
QLabel* makeLabel(const QString& text, int pixelSize, QFont::Weight weight = QFont::Normal, bool secondary = false,
                  QWidget* parent = nullptr);

// The glyph standing in for one of the system's named symbols ("trash", "chevron.up", …).
QString glyphFor(const QString& symbolName);

// An image-only button for a named symbol, with the description as tool tip and accessible
// name; 32 × 28.
QToolButton* symbolButton(const QString& symbolName, const QString& description, QWidget* parent = nullptr);

}  // namespace lilanbao
