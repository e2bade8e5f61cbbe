#pragma once

#include "settings_window/labels.h"

#include <QLabel>

namespace lilanbao::updates {

// A label of the updater's windows. Its text is always plain: versions, notes and messages come
// from the feed or from errors, and a label left to guess (Qt::AutoText) would render markup in
// them, images from anywhere included.
inline QLabel* plainLabel(const QString& text, int pixelSize, QFont::Weight weight = QFont::Normal, bool secondary = false)
{
    QLabel* label = makeLabel(text, pixelSize, weight, secondary);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace lilanbao::updates
