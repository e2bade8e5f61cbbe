/*
 * Watches window events and passes the list of shown windows to the virtual Mac. eventFilter only
 * notes that something changed and queues report(), which builds the list from Qt's own top-level
 * widgets.
 */
#include "platform/virtualmac/view/window_reporter.h"

#include "platform/virtualmac/virtual_mac.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace lilanbao::virtualmac {

WindowReporter::WindowReporter(VirtualMac& mac, QObject* strip, QObject* parent)
    : QObject(parent)
    , mac_(mac)
    , strip_(strip)
{
}

bool WindowReporter::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowTitleChange) && !pending_) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && widget != strip_) {
            // A burst of shows and hides is reported once, after it has settled.
            pending_ = true;
            QTimer::singleShot(0, this, &WindowReporter::report);
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowReporter::report()
{
    // Cleared first, so that a change from here on queues a new report.
    pending_ = false;
    std::vector<VirtualMac::ShownWindow> windows;
    // Reads the state as it is now, not the events: a window shown and hidden again before this
    // runs is left out.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType kind = widget->windowType();
        if (widget == strip_ || !widget->isVisible() || kind == Qt::Popup || kind == Qt::ToolTip)
            continue;
        windows.push_back({widget->windowTitle().toStdString(), widget->windowModality() == Qt::WindowModal});
    }
    mac_.reportWindows(std::move(windows));
}

}  // namespace lilanbao::virtualmac
