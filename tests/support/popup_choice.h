#pragma once

#include "support/qt_wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>

namespace lilanbao::testing {

// Whether the popup's list is open; what the opening posted (the list window's activation) is
// handled first, so keys typed next reach the list and nothing of the opening arrives after it
// closed.
inline bool popupListActive(const QComboBox& popup)
{
    if (!popup.view()->isVisible())
        return false;
    QCoreApplication::processEvents();
    return popup.view()->isVisible() && QApplication::activePopupWidget() == popup.view()->window();
}

// Chooses `option` in `popup` with the keys a person uses: Space opens it, the arrows move
// through the open list, Return takes the option. False when the popup did not open or has no
// such option.
inline bool chooseWithKeys(QComboBox* popup, const QString& option)
{
    const int wanted = popup->findText(option);
    if (wanted < 0)
        return false;
    popup->setFocus(Qt::TabFocusReason);
    QTest::keyClick(popup, Qt::Key_Space);
    if (!processEventsUntil([&] { return popupListActive(*popup); }, 2000))
        return false;
    QAbstractItemView* list = popup->view();
    for (int step = 0; step < popup->count() && list->currentIndex().row() != wanted; ++step)
        QTest::keyClick(list, list->currentIndex().row() < wanted ? Qt::Key_Down : Qt::Key_Up);
    if (list->currentIndex().row() != wanted)
        return false;
    QTest::keyClick(list, Qt::Key_Return);
    return true;
}

}  // namespace lilanbao::testing
