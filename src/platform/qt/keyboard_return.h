#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace lilanbao {

// When a window of the program closes while it has the keyboard, the window that had the
// keyboard before it shows (the settings window under About or the drawer) gets it back, with
// its focus where it was. The window server does this on a Mac; on the virtual Mac nothing
// does, and without a window manager the keyboard would go to the root window, where Tab does
// nothing.
class KeyboardReturn final : public QObject {
public:
    // Call once, before the window first shows; the helper becomes the window's child.
    static void install(QWidget& window) { window.installEventFilter(new KeyboardReturn(window)); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window_)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            if (QWidget* before = QApplication::activeWindow(); before && before != window_)
                previous_ = before;
            break;
        // Given back as the close starts, before the window leaves the screen: a window system
        // that moves the keyboard to the root window as a window unmaps then has the keyboard
        // on the right window already.
        case QEvent::Close:
        case QEvent::Hide:
            giveBack();
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit KeyboardReturn(QWidget& window)
        : QObject(&window)
        , window_(&window)
    {
    }

    void giveBack()
    {
        QWidget* active = QApplication::activeWindow();
        // Only the window that has the keyboard hands it on; one closed behind another keeps out.
        if (!previous_ || !previous_->isVisible() || (active && active != window_))
            return;
        if (QWindow* window = previous_->windowHandle())
            window->requestActivate();
        previous_->activateWindow();
    }

    QWidget* window_;  // the parent, which outlives this filter
    QPointer<QWidget> previous_;
};

}  // namespace lilanbao
