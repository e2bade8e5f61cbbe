#pragma once

#include <QLabel>
#include <QMessageBox>

namespace lilanbao {

// The width in pixels of an alert's text column.
inline constexpr int alertTextWidth = 340;

// Gives an alert a readable text column. A message box sizes itself to its message, so a short
// message over a longer detail wraps the detail, which breaks between any two Chinese
// characters, into a column a few characters wide. Call after the texts are set.
inline void widenAlertText(QMessageBox& box)
{
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"})
        if (auto* label = box.findChild<QLabel*>(QLatin1String(name))) {
            label->setMinimumWidth(alertTextWidth);
            label->setWordWrap(true);
        }
}

}  // namespace lilanbao
