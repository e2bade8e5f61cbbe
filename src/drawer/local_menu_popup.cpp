/*
 * Builds a Qt menu from a menu description, nested submenus included, runs it modally and reads
 * the chosen entry's tag back from the action's data.
 */
#include "drawer/local_menu_popup.h"

#include <QAction>
#include <QMenu>

namespace lilanbao {
namespace {

void fill(QMenu& target, const LocalMenu& menu)
{
    for (const LocalMenuItem& item : menu.items) {
        if (item.separator) {
            target.addSeparator();
            continue;
        }
        const QString title = QString::fromStdString(item.title);
        if (item.submenu) {
            QMenu* submenu = target.addMenu(title);
            submenu->setEnabled(item.enabled);
            fill(*submenu, *item.submenu);
            continue;
        }
        QAction* action = target.addAction(title);
        action->setEnabled(item.enabled);
        // Only a checked entry is made checkable, so an unchecked one shows no empty check box.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        action->setData(item.actionTag);
    }
}

}  // namespace

std::optional<int> popUpLocalMenu(const LocalMenu& menu, QPoint globalPosition)
{
    QMenu popup;
    fill(popup, menu);
    const QAction* chosen = popup.exec(globalPosition);
    // The action is null when the menu is dismissed; an action that was given no tag also counts
    // as no choice.
    if (!chosen || !chosen->data().isValid())
        return std::nullopt;
    return chosen->data().toInt();
}

}  // namespace lilanbao
