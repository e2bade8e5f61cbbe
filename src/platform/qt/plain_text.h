#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

namespace lilanbao {

// Texts that carry names from outside (an application's own name, a profile or group from an
// imported file) are shown as the characters they are. Qt takes a label or tool tip that looks
// like markup for markup, and a name may look like a link.

// A tool tip that shows `text` literally: a text Qt would read as markup becomes markup showing
// it escaped; any other text stays as it is (screen readers also read tool tips).
inline QString plainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

// A label that never lays its text out as markup.
inline QLabel* plainLabel(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace lilanbao
