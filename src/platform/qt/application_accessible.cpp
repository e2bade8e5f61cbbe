/*
 * Adds the visible menus to the application's accessible children, numbered after those Qt counts
 * itself. The list of menus is built afresh on each call, so an index holds only until a menu
 * opens or closes.
 */
#include "platform/qt/application_accessible.h"

#include "platform/qt/accessible_factory.h"

#include <QApplication>
#include <QMenu>

namespace lilanbao {
namespace {

QAccessibleInterface* applicationAccessible(const QString& className, QObject* object)
{
    // Null for any other object or class name leaves the choice to Qt's other factories.
    if (object && object == qApp && className == QLatin1String("QApplication"))
        return new ApplicationAccessible;
    return nullptr;
}

// The menus shown now, in the order they opened as far as Qt keeps it.
QList<QMenu*> openMenus()
{
    QList<QMenu*> menus;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
            menus.append(menu);
    return menus;
}

}  // namespace

void ApplicationAccessible::install()
{
    installAccessibleFactory(&applicationAccessible);
}

int ApplicationAccessible::childCount() const
{
    return QAccessibleApplication::childCount() + static_cast<int>(openMenus().size());
}

QAccessibleInterface* ApplicationAccessible::child(int index) const
{
    const int windows = QAccessibleApplication::childCount();
    if (index < windows)
        return QAccessibleApplication::child(index);
    const QList<QMenu*> menus = openMenus();
    // With two windows and one open menu, index 2 gives menus.at(0) and index 3 gives null.
    return index - windows < menus.size() ? QAccessible::queryAccessibleInterface(menus.at(index - windows)) : nullptr;
}

int ApplicationAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (const int window = QAccessibleApplication::indexOfChild(child); window >= 0)
        return window;
    if (!child)
        return -1;
    // A child that is no menu casts to null, which the list never holds, so the result is -1.
    const int menu = static_cast<int>(openMenus().indexOf(qobject_cast<QMenu*>(child->object())));
    return menu < 0 ? -1 : QAccessibleApplication::childCount() + menu;
}

}  // namespace lilanbao
