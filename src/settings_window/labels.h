#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace lilanbao {

// A label in the settings window's type scale; `secondary` dims it like the system's secondary
// label colour.
QLabel* makeLabel(const QString& text, int pixelSize, QFont::Weight weight = QFont::Normal, bool secondary = false,
                  QWidget* parent = nullptr);

}  // namespace lilanbao
