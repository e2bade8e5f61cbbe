#include "platform/virtualmac/view/local_click_reporter.h"

#include "platform/virtualmac/session.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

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
        // Every press reaches the window first and then the widget under the pointer, which may
        // take it; reporting it at the window reports every press once.
        auto* window = qobject_cast<QWindow*>(watched);
        const auto* stripWidget = qobject_cast<QWidget*>(strip_);
        if (window && window->isTopLevel() && !(stripWidget && stripWidget->windowHandle() == window)) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const double height = session_.mainDisplay() ? session_.mainDisplay()->bounds.height : 0;
            const QPointF at = mouse->globalPosition();
            session_.reportLocalMouseDown({at.x(), height - at.y()});
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace lilanbao::virtualmac
