/*
 * Registers a Qt accessibility factory that answers for a fixed list of window classes, and
 * returns null for other objects.
 */
#include "controller/accessible_windows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace lilanbao {
namespace {

QAccessibleInterface* windowRole(const QString& className, QObject* object)
{
    static const QStringList windows{QStringLiteral("lilanbao::SettingsWindow"), QStringLiteral("lilanbao::DrawerPanel"),
                                     QStringLiteral("lilanbao::updates::AboutUpdates")};
    auto* widget = qobject_cast<QWidget*>(object);
    // One of these widgets embedded in another is no window and gets null here.
    if (widget && widget->isWindow() && windows.contains(className))
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

}  // namespace

void installAccessibleWindowRoles()
{
    // The initializer of a static local runs once, so repeated calls do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(&windowRole);
        return true;
    }();
    (void)installed;
}

}  // namespace lilanbao
