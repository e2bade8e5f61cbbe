/*
 * Gives certain widgets a more fitting accessibility role than Qt's own. installAccessibleRoles()
 * registers one factory function, which checks an object's class and either builds an interface
 * for it or returns null when it has none to offer.
 */
#include "controller/accessible_roles.h"

#include "platform/qt/accessible_factory.h"
#include "settings_window/settings_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace lilanbao {
namespace {

// A label read as a status bar whose name is its text.
class StatusLineAccessible final : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StatusBar)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        // Read from the label at each query, so the name follows later text changes; other kinds
        // of text keep Qt's answer.
        if (kind == QAccessible::Name)
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* accessibleRole(const QString& className, QObject* object)
{
    static const QStringList windows{QStringLiteral("lilanbao::SettingsWindow"), QStringLiteral("lilanbao::DrawerPanel"),
                                     QStringLiteral("lilanbao::updates::AboutUpdates")};
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->isWindow() && windows.contains(className))
        return new QAccessibleWidget(widget, QAccessible::Window);
    // Class and object name must both match, so ordinary labels fall through to null and keep
    // their usual role.
    if (auto* label = qobject_cast<QLabel*>(object);
        label && className == QLatin1String("QLabel") && label->objectName() == QLatin1String(SettingsWindow::statusLineName))
        return new StatusLineAccessible(label);
    return nullptr;
}

}  // namespace

void installAccessibleRoles()
{
    installAccessibleFactory(&accessibleRole);
}

}  // namespace lilanbao
