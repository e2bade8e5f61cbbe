#pragma once

#include "features/status_line.h"
#include "platform/liveness.h"

#include <QString>

#include <functional>
#include <limits>

namespace lilanbao {

class Dispatch;
class SettingsWindow;

// What the program tells the person on the settings window's status line, and says to a screen
// reader. Each kind of writer has a slot of its own (`StatusLine`); what a finished action came
// to is kept a while, through the refreshes that follow it, so it can be read.
//
// Owns: the slots, the text shown, until when an outcome is kept.
// Reads: the uptime.
// Changes: the window's status label and its announcer, once it has a window.
class StatusReports {
public:
    using Slot = StatusLine::Slot;

    explicit StatusReports(Dispatch& dispatch);

    // Where texts show from now on; null while there is no window.
    void setWindow(SettingsWindow* window) { window_ = window; }
    // Runs when a kept outcome has had its time and the state should be shown again.
    void setOutcomeExpired(std::function<void()> shownAgain) { outcomeExpired_ = std::move(shownAgain); }

    void set(Slot slot, const QString& text) { line_.set(slot, text); }
    void clear(Slot slot) { line_.clear(slot); }
    const QString& slot(Slot slot) const { return line_.slot(slot); }
    // What the line shows.
    const QString& text() const { return line_.text(); }

    // Puts what an action came to on the line (its event slot) until the state is next shown:
    // for progress ("正在…") and for what the next state replaces anyway.
    void setMessage(const QString& text);
    // Puts what a finished action did on the line and keeps it for `outcomeLifetime` seconds,
    // through the refreshes and applies that follow the action; a later message replaces it.
    void reportOutcome(const QString& text);
    // Whether an outcome is still kept; once it is not, showing the state drops it.
    bool outcomeKept() const;
    // A problem that arose outranks a kept outcome: the event slot gives way at once.
    void dropOutcome();
    // Shows the line's text in the window, raising an accessibility alert on a change.
    void show();

    static constexpr double outcomeLifetime = 6;  // seconds

private:
    // Says `text` to a screen reader when the line shows it.
    void announceShown(const QString& text);

    Dispatch& dispatch_;
    SettingsWindow* window_ = nullptr;
    StatusLine line_;
    // What the window's label shows now.
    QString shown_;
    // Uptime until which an outcome outlives a new showing of the state.
    double outcomeKeptUntil_ = -std::numeric_limits<double>::infinity();
    std::function<void()> outcomeExpired_;
    Liveness life_;
};

}  // namespace lilanbao
