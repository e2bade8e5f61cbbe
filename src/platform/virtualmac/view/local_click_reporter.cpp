#include "platform/virtualmac/view/local_click_reporter.h"

#include "platform/virtualmac/session.h"

#include <QMouseEvent>
#include <QWidget>

namespace lilanbao::virtualmac {

LocalClickReporter::LocalClickReporter(Session& session, QObject* strip, QObject* parent)
    : QObject(parent)
    , session_(session)
    , strip_(strip)
{
}

bool LocalClickReporter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Every widget under the pointer sees the press; report it once, for the window itself.
        if (widget && widget->isWindow() && widget != strip_) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const double height = session_.mainDisplay() ? session_.mainDisplay()->bounds.height : 0;
            const QPointF at = mouse->globalPosition();
            session_.reportLocalMouseDown({at.x(), height - at.y()});
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace lilanbao::virtualmac
