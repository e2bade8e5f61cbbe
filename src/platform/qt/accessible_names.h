#pragma once

#include <QComboBox>
#include <QLabel>

namespace lilanbao {

// Names a popup for screen readers. VoiceOver reads the accessible name; AT-SPI reads a combo
// box's current item as its name and takes what it is for from the label that names it, so a
// hidden label beside the popup carries the name as well. Call once the popup has its parent.
inline void nameForScreenReaders(QComboBox& popup, const QString& name)
{
    popup.setAccessibleName(name);
    QWidget* parent = popup.parentWidget();
    if (!parent)
        return;
    for (QLabel* label : parent->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->buddy() == &popup) {
            label->setText(name);
            return;
        }
    auto* label = new QLabel(name, parent);
    label->setObjectName(QStringLiteral("screenReaderName"));
    label->setBuddy(&popup);
    label->hide();
}

}  // namespace lilanbao
