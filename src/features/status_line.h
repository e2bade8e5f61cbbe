#pragma once

#include <QString>

#include <array>
#include <cstddef>

namespace lilanbao {

// The settings window's status line. Each kind of writer has its own slot, and the line shows
// the text of the highest-ranked slot that has one, so no writer can hide a text that outranks
// it.
class StatusLine {
public:
    // From the highest rank to the lowest.
    enum class Slot : std::size_t {
        quitRefusal,  // a quit refused over an open sheet; kept while the sheet is open
        event,        // what the last action came to; dropped when the state is next shown
        state,        // why the switches cannot be applied: trust, availability, access, a failure
        approval,     // opening at login waits for the person's approval, or its record cannot be read
        notice,       // a file of the user's was kept aside; for the rest of the session
        routine,      // the count of adjustable icons
    };

    void set(Slot slot, const QString& text) { slots_[static_cast<std::size_t>(slot)] = text; }
    void clear(Slot slot) { slots_[static_cast<std::size_t>(slot)].clear(); }
    const QString& slot(Slot slot) const { return slots_[static_cast<std::size_t>(slot)]; }

    // What the line shows; empty when no slot has a text.
    const QString& text() const
    {
        for (const QString& text : slots_)
            if (!text.isEmpty())
                return text;
        return slots_.back();
    }

private:
    std::array<QString, 6> slots_;
};

}  // namespace lilanbao
