#pragma once

#include <QAccessible>

class QWidget;

namespace lilanbao {

// Gives a widget the role a screen reader should meet it as, where Qt's own interface says
// something else: a row of exclusive buttons read as page tabs in a page tab list instead of
// independent check boxes, a table of control rows read as a list of its controls. A checkable button given the page tab role reports
// "selected" while it is checked, offers Press, and tells when it becomes selected or stops being so.
//
// Call right after the widget is made: an interface a screen reader's bridge already asked for is
// dropped, so the next question gets the given role.
void giveAccessibleRole(QWidget& widget, QAccessible::Role role);

}  // namespace lilanbao
