#include "platform/qt/nested_loops.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace lilanbao {
namespace {

// Windows above this one in the parent chain that are visible dialogs: a box over a panel over a
// sheet has depth 2.
int dialogDepth(const QWidget& window)
{
    int depth = 0;
    for (QWidget* above = window.parentWidget(); above; above = above->parentWidget()) {
        above = above->window();
        if (qobject_cast<QDialog*>(above) && above->isVisible())
            ++depth;
    }
    return depth;
}

}  // namespace

bool closeNestedPopups()
{
    bool closed = false;
    // Popups stack: the active one is the innermost (a submenu before its menu). Bounded, in case
    // one refuses to close.
    for (int left = 64; left > 0; --left) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
        closed = true;
    }

    std::vector<std::pair<int, QPointer<QDialog>>> boxes;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (!dialog || !dialog->isVisible() || dialog->windowModality() == Qt::NonModal)
            continue;
        if (const int depth = dialogDepth(*dialog); depth > 0)
            boxes.emplace_back(depth, dialog);
    }
    std::stable_sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, box] : boxes) {
        // Rejecting one may close or delete another.
        if (box && box->isVisible()) {
            box->reject();
            closed = true;
        }
    }
    return closed;
}

}  // namespace lilanbao
