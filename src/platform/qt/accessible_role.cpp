/*
 * Keeps the role a caller chose as a dynamic property on the widget and builds the widget's
 * accessibility interface from it. giveAccessibleRole() installs the factory and writes the
 * property; when Qt next asks for an interface, roleAccessible() reads the property back and picks
 * the class. A button given the page tab role also sends selection events as it is toggled.
 */
#include "platform/qt/accessible_role.h"

#include "platform/qt/accessible_factory.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>

namespace lilanbao {
namespace {

constexpr const char* roleProperty = "lilanbao.accessibleRole";

// A checkable button as one page tab of several.
class PageTabAccessible final : public QAccessibleWidget {
public:
    explicit PageTabAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::PageTab)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) {
            // The base class knows nothing of a button's text, so the text stands in when no
            // accessible name is set.
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? button()->text() : name;
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        // Being checked is told as selection alone: a checked button reports selected true and
        // checked false.
        state.selected = button()->isChecked();
        state.checkable = false;
        state.checked = false;
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == pressAction() && button()->isEnabled())
            button()->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The cast holds because the constructor takes only a QAbstractButton.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* roleAccessible(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // A widget that was never given a role has no such property; null leaves it to Qt's other
    // factories.
    const QVariant role = widget->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    const auto given = static_cast<QAccessible::Role>(role.toInt());
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && given == QAccessible::PageTab)
        return new PageTabAccessible(button);
    return new QAccessibleWidget(widget, given);
}

}  // namespace

void giveAccessibleRole(QWidget& widget, QAccessible::Role role)
{
    installAccessibleFactory(&roleAccessible);
    widget.setProperty(roleProperty, static_cast<int>(role));
    // Qt caches one interface per widget, so one made earlier would keep its old role. The
    // property must be set before this query, which may itself create the interface.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget); made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    auto* button = qobject_cast<QAbstractButton*>(&widget);
    // The property marks a button already connected; a second connection would send every event
    // twice.
    if (!button || role != QAccessible::PageTab || button->property("lilanbao.tellsSelection").toBool())
        return;
    button->setProperty("lilanbao.tellsSelection", true);
    // AT-SPI hears a change of the selected state from a selection event on the tab itself.
    QObject::connect(button, &QAbstractButton::toggled, button, [button](bool on) {
        QAccessibleEvent event(button, on ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
        QAccessible::updateAccessibility(&event);
    });
}

}  // namespace lilanbao
