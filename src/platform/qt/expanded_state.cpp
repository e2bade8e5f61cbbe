/*
 * Tells screen readers on Linux that a widget was expanded or collapsed, by sending AT-SPI signals
 * straight over the bus connection of Qt's accessibility bridge. Where Q_OS_LINUX is not defined,
 * the same function does nothing, so callers need no platform check.
 */
#include "platform/qt/expanded_state.h"

#include <QAccessible>
#include <QWidget>

#ifdef Q_OS_LINUX
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

// An AT-SPI object reference: the bus name of the application and the object's path.
struct ObjectReference {
    QString service;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ObjectReference& reference)
{
    // Service before path, in one structure: the reading operator below must keep the same order.
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectReference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

}  // namespace

Q_DECLARE_METATYPE(ObjectReference)

namespace lilanbao {

void tellExpandedState(QWidget& widget, bool expanded)
{
    if (!QAccessible::isActive())
        return;
    // The name and the paths are those Qt's bridge uses for its connection to the accessibility bus.
    QDBusConnection bus(QStringLiteral("a11y"));
    // Constructing by name only looks up an existing connection; if none has that name, this one
    // is not connected and nothing is sent.
    if (!bus.isConnected())
        return;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    if (!accessible)
        return;
    // Registered once, before the first signal is built, because D-Bus can only marshal a custom
    // type whose streaming operators are registered.
    [[maybe_unused]] static const QMetaType registered = qDBusRegisterMetaType<ObjectReference>();
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(accessible));
    const ObjectReference self{bus.baseService(), QDBusObjectPath(path)};
    const ObjectReference application{bus.baseService(), QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
    // The two states are opposites, so each call sends two signals: for true, "expanded" with 1
    // and then "collapsed" with 0.
    for (const auto& [state, value] :
         {std::pair{QStringLiteral("expanded"), expanded}, std::pair{QStringLiteral("collapsed"), !expanded}}) {
        QDBusMessage signal =
            QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
        // The argument order is fixed: state name, new value, an unused 0, the widget's reference
        // inside a variant, then the application's reference.
        signal << state << int(value) << 0 << QVariant::fromValue(QDBusVariant(QVariant::fromValue(self)))
               << QVariant::fromValue(application);
        bus.send(signal);
    }
}

}  // namespace lilanbao

#else

namespace lilanbao {

void tellExpandedState(QWidget&, bool)
{
}

}  // namespace lilanbao

#endif
