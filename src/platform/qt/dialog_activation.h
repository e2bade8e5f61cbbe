#pragma once

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWindow>

namespace lilanbao {

// A dialog takes the keyboard as soon as it shows, and when it closes the window that was active
// before it (the one it was shown over) is active again, with its focus where it was. No window
// manager does either for us on the virtual Mac.
class DialogActivation final : public QObject {
public:
    // Call before the dialog is shown; it becomes the dialog's child.
    static void install(QDialog& dialog)
    {
        auto* activation = new DialogActivation(dialog);
        dialog.installEventFilter(activation);
        QObject::connect(&dialog, &QDialog::finished, activation, [activation] { activation->giveBack(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compared, never cast, before the type is known: the filter also sees the events a
        // dialog sends while it is being destroyed.
        QDialog* dialog = dialog_;
        if (watched == dialog && event->type() == QEvent::Show) {
            QWidget* before = QApplication::activeWindow();
            if (before && before != dialog)
                previous_ = before;
            else if (dialog->parentWidget())
                previous_ = dialog->parentWidget()->window();
            // Activation only holds once the window is on screen: wait for its first exposure.
            if (QWindow* window = dialog->windowHandle(); window && !window->isExposed()) {
                window->installEventFilter(this);
                awaitingExposure_ = window;
            } else {
                activate(dialog);
            }
        } else if (watched == awaitingExposure_ && event->type() == QEvent::Expose && awaitingExposure_->isExposed()) {
            awaitingExposure_->removeEventFilter(this);
            awaitingExposure_ = nullptr;
            activate(dialog);
        }
        return false;
    }

private:
    explicit DialogActivation(QDialog& dialog)
        : QObject(&dialog)
        , dialog_(&dialog)
    {
    }

    void giveBack()
    {
        if (previous_ && previous_->isVisible())
            activate(previous_);
    }

    // Asks for activation even while Qt counts the window active already: a dialog counts as
    // active while the window it belongs to is, though the keys still go to that window.
    static void activate(QWidget* widget)
    {
        if (QWindow* window = widget->window()->windowHandle())
            window->requestActivate();
    }

    QDialog* dialog_;  // the parent, which outlives this filter
    QPointer<QWidget> previous_;
    QPointer<QWindow> awaitingExposure_;
};

}  // namespace lilanbao
