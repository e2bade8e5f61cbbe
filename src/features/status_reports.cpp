#include "features/status_reports.h"

#include "platform/dispatch.h"
#include "settings_window/announcer.h"
#include "settings_window/settings_window.h"

#include <QAccessible>
#include <QLabel>

namespace lilanbao {

StatusReports::StatusReports(Dispatch& dispatch)
    : dispatch_(dispatch)
{
}

void StatusReports::setMessage(const QString& text)
{
    line_.set(Slot::event, text);
    outcomeKeptUntil_ = -std::numeric_limits<double>::infinity();
    show();
    announceShown(text);
}

void StatusReports::reportOutcome(const QString& text)
{
    line_.set(Slot::event, text);
    outcomeKeptUntil_ = dispatch_.uptime() + outcomeLifetime;
    show();
    announceShown(text);
    dispatch_.after(outcomeLifetime, [this, life = life_.watch(), text] {
        // A newer message has the line by now, or this one gives way to the state.
        if (life.alive() && line_.slot(Slot::event) == text && !outcomeKept() && outcomeExpired_)
            outcomeExpired_();
    });
}

bool StatusReports::outcomeKept() const
{
    return dispatch_.uptime() < outcomeKeptUntil_;
}

void StatusReports::dropOutcome()
{
    line_.clear(Slot::event);
    outcomeKeptUntil_ = -std::numeric_limits<double>::infinity();
}

void StatusReports::announceShown(const QString& text)
{
    // What an action came to is also said, wherever the focus is, once the line shows it.
    if (window_ && line_.text() == text)
        window_->announcer->announce(text);
}

void StatusReports::show()
{
    const QString& text = line_.text();
    const bool changed = shown_ != text;
    shown_ = text;
    if (!window_)
        return;
    window_->message->setText(text);
    // A screen reader speaks an alert; a label's changed name alone goes unheard unless focused.
    if (changed && window_->isVisible()) {
        QAccessibleEvent alert(window_->message, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

}  // namespace lilanbao
