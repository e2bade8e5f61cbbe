/*
 * Presents the menu bar strip to accessibility clients as a menu bar with one child per entry. No
 * entry is stored: each child keeps a pointer to the strip and a position, and looks itself up in
 * MenuBarStrip::entries() whenever it is asked something. The strip's interface creates the
 * children on demand, registers them with Qt and deletes them in its destructor. Presses go from a
 * child to MenuBarStrip::activate(), while keyboard moves come back through focusMoved(). Qt can
 * build these interfaces for strips only after install() has registered the factory.
 */
#include "platform/virtualmac/view/menu_bar_strip_accessible.h"

#include "platform/qt/accessible_factory.h"
#include "platform/virtualmac/view/menu_bar_strip.h"

#include <QAccessibleActionInterface>
#include <QPointer>

#include <optional>

namespace lilanbao::virtualmac {
namespace {

// One entry of the strip, by its position from the left.
class EntryAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    EntryAccessible(MenuBarStrip* strip, int index)
        : strip_(strip)
        , index_(index)
    {
    }

    // Depends on the bar as it is now: when the bar shrinks, the last positions turn invalid, and
    // they are valid again once it grows back.
    bool isValid() const override { return entry().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return strip_ ? strip_->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return strip_ ? QAccessible::queryAccessibleInterface(strip_.data()) : nullptr; }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        const auto shown = entry();
        if (!shown)
            return {};
        switch (kind) {
        case QAccessible::Name:
            return shown->name;
        case QAccessible::Description:
            return shown->description;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        // An entry is found only while the strip exists, so past this test strip_ is used without
        // a check. The area is in strip coordinates and is mapped to the screen, which is what
        // accessibility clients expect.
        const auto shown = entry();
        return shown ? QRect(strip_->mapToGlobal(shown->area.topLeft()), shown->area.size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const auto shown = entry();
        if (!shown) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        // Both tests are needed, as the strip can have the focus while the keyboard is on no entry
        // (-1).
        state.focused = strip_->hasFocus() && strip_->keyboardEntry() == index_;
        state.disabled = !shown->opens;
        state.hasPopup = shown->opens;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the action interface is the second base and has its own address, which
        // a plain conversion of `this` to void* would lose.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        const auto shown = entry();
        if (!shown || !shown->opens)
            return {};
        // The program's own item opens its drawer on a click and its menu on a right click.
        if (shown->kind == MenuBarStrip::Entry::Kind::statusItem && shown->item.own)
            return {pressAction(), showMenuAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override
    {
        // Looked up again, so the press carries the entry as it stands now, with its current menu
        // and area.
        const auto shown = entry();
        if (!shown || !shown->opens)
            return;
        if (name == pressAction())
            strip_->activate(*shown, MouseButton::left);
        else if (name == showMenuAction() && shown->item.own)
            strip_->activate(*shown, MouseButton::right);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The one place that turns the position into an entry. Nothing comes back when the strip is
    // gone or the position lies past the end, such as position 5 in a bar of 4 entries.
    std::optional<MenuBarStrip::Entry> entry() const
    {
        if (!strip_)
            return std::nullopt;
        std::vector<MenuBarStrip::Entry> list = strip_->entries();
        if (index_ < 0 || index_ >= static_cast<int>(list.size()))
            return std::nullopt;
        return list[static_cast<std::size_t>(index_)];
    }

    QPointer<MenuBarStrip> strip_;
    int index_;
};

QAccessibleInterface* stripFactory(const QString& className, QObject* object)
{
    // Any other class name gets null, which means this factory has no interface for the object.
    if (className == QLatin1String(MenuBarStrip::staticMetaObject.className()))
        if (auto* strip = qobject_cast<MenuBarStrip*>(object))
            return new MenuBarStripAccessible(strip);
    return nullptr;
}

}  // namespace

void MenuBarStripAccessible::install()
{
    installAccessibleFactory(&stripFactory);
}

void MenuBarStripAccessible::focusMoved(MenuBarStrip* strip, int index)
{
    if (!QAccessible::isActive())
        return;
    // The event names the strip and a child number, so Qt finds the entry through child(index).
    QAccessibleEvent event(strip, QAccessible::Focus);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

MenuBarStripAccessible::MenuBarStripAccessible(MenuBarStrip* strip)
    : QAccessibleWidget(strip, QAccessible::MenuBar)
{
}

MenuBarStripAccessible::~MenuBarStripAccessible()
{
    // The entries belong to no QObject whose end would make Qt drop them, so they have to be
    // deleted by id here.
    for (const QAccessible::Id id : entries_)
        QAccessible::deleteAccessibleInterface(id);
}

MenuBarStrip* MenuBarStripAccessible::strip() const
{
    return static_cast<MenuBarStrip*>(widget());
}

int MenuBarStripAccessible::childCount() const
{
    return strip() ? static_cast<int>(strip()->entries().size()) : 0;
}

QAccessibleInterface* MenuBarStripAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // Fills the gap up to the wanted position, so that entries_[i] is the child for position i:
    // asking for 3 first creates 0 to 3. The list does not shrink with the bar; the same
    // interfaces serve again when it grows.
    while (static_cast<int>(entries_.size()) <= index)
        entries_.push_back(QAccessible::registerAccessibleInterface(new EntryAccessible(strip(), static_cast<int>(entries_.size()))));
    return QAccessible::accessibleInterface(entries_[static_cast<std::size_t>(index)]);
}

int MenuBarStripAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // Compares only with children already made. One whose position is past the current end gives
    // -1, for instance position 5 after the bar went from 6 entries to 4.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (QAccessible::accessibleInterface(entries_[i]) == child)
            return static_cast<int>(i) < childCount() ? static_cast<int>(i) : -1;
    return -1;
}

QAccessibleInterface* MenuBarStripAccessible::childAt(int x, int y) const
{
    // The point is in screen coordinates, like rect(). The leftmost entry containing it wins.
    for (int i = 0; i < childCount(); ++i)
        if (QAccessibleInterface* entry = child(i); entry && entry->rect().contains(x, y))
            return entry;
    return nullptr;
}

QAccessibleInterface* MenuBarStripAccessible::focusChild() const
{
    return strip() && strip()->hasFocus() && strip()->keyboardEntry() >= 0 ? child(strip()->keyboardEntry()) : nullptr;
}

}  // namespace lilanbao::virtualmac
