#include "settings_window/announcer.h"

#include "platform/qt/accessible_role.h"

namespace lilanbao {

Announcer::Announcer(QWidget* parent)
    : QLabel(parent)
{
    giveAccessibleRole(*this, QAccessible::Notification);
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
}

void Announcer::announce(const QString& text)
{
    if (text.isEmpty() || !window()->isVisible())
        return;
    // Hidden, then shown with the new text: a screen reader speaks a notification as it appears.
    hide();
    setText(text);
    setAccessibleName(text);
    show();
}

}  // namespace lilanbao
