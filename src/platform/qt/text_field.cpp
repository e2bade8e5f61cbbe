#include "platform/qt/text_field.h"

#include <QFocusEvent>
#include <QPointer>

namespace lilanbao {

void TextField::focusInEvent(QFocusEvent* event)
{
    // Qt tells the focus once this returns; the caret and the selection follow one turn later.
    const Qt::FocusReason reason = event->reason();
    QPointer<TextField> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, reason] {
            if (!self || !self->hasFocus())
                return;
            QFocusEvent late(QEvent::FocusIn, reason);
            self->QLineEdit::focusInEvent(&late);
        },
        Qt::QueuedConnection);
}

}  // namespace lilanbao
