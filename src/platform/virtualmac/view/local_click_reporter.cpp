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
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (press || event->type() == QEvent::MouseMove) {
        // Every mouse event reaches the window first and then the widget under the pointer, which
        // may take it; reporting it at the window reports each one once.
        auto* window = qobject_cast<QWindow*>(watched);
        const auto* stripWidget = qobject_cast<QWidget*>(strip_);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (window && window->isTopLevel() && !(stripWidget && stripWidget->windowHandle() == window)
            && (press || mouse->buttons() == Qt::NoButton)) {
            const double height = session_.mainDisplay() ? session_.mainDisplay()->bounds.height : 0;
            const QPointF at = mouse->globalPosition();
            const Point location{at.x(), height - at.y()};
            if (press)
                session_.reportLocalMouseDown(location);
            else
                session_.reportPointerMoved(location);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace lilanbao::virtualmac
