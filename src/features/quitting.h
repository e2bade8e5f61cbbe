#pragma once

#include "platform/liveness.h"

#include <functional>
#include <optional>
#include <string>

namespace lilanbao {

class Dispatch;
class Interactions;
class NativeVisibility;
class StatusReports;

// The way out of the program: a quit from the menu or the drawer, one for installing an update,
// and one the system asks for by signal. Every hidden icon is switched back on first; a quit that
// cannot do that, or that would drop a sheet being edited, is refused and says why.
//
// Owns: whether the program has ended, the signals received and the steps of a quit by signal
// taken so far, the handler that ends the event loop.
// Reads: the interaction scope, whether the switches could be released.
// Changes: the switches (released), the status line (a refusal), the open sheets and dialogs
// (cancelled on a signal); shows the settings window with its sheets on a refusal.
class Quitting {
public:
    struct Services {
        Dispatch& dispatch;
        NativeVisibility& visibility;
        Interactions& interactions;
        StatusReports& status;
    };
    struct Consequences {
        std::function<void()> showWindow;
        // Brings the sheets open on the settings window above it, so the window takes clicks.
        std::function<void()> raiseSheets;
    };

    Quitting(Services services, Consequences consequences);

    // Whether the program may end now; says why not on the status line and shows the window.
    bool applicationShouldTerminate();
    // 退出理栏宝.
    void requestQuit();
    // The system asks the process to end (SIGTERM, SIGINT): every menu, sheet, alert and panel is
    // cancelled as its 取消 would, then the quit request runs. A second signal while that is
    // refused ends the process anyway, with `unrestoredExitStatus` only when switches are still off.
    void requestQuitBySignal();
    // The quit path for installing an update: absent when the program quits now, else the
    // message that was shown instead.
    std::optional<std::string> quitToInstallUpdate();

    bool terminated() const { return terminated_; }
    // Ends the event loop with an exit status (0 after a quit that restored every switch); the
    // one way out for the menu, signals and the system. Tests record it instead.
    void setQuitHandler(std::function<void(int status)> handler) { quitHandler_ = std::move(handler); }

    // The status of a process that ends on a repeated signal while switches could not be
    // restored: the journal still lists them for the next start.
    static constexpr int unrestoredExitStatus = 75;

private:
    void terminate(int status);
    // A quit by signal goes in steps: nested menus and boxes close, then sheets and panels are
    // cancelled, then the quit runs, each step once the event loops the last one closed are gone.
    void continueQuitAfterSignal();
    void quitAfterSignal();
    void afterSignalQuitStep(void (Quitting::*step)());

    Services services_;
    Consequences consequences_;
    std::function<void(int status)> quitHandler_;
    bool terminated_ = false;
    int quitSignals_ = 0;
    // Steps of a quit by signal taken so far; 0 when none is under way. Bounded, so a window that
    // will not close ends in the ordinary refusal instead of a loop.
    int signalQuitSteps_ = 0;
    static constexpr int maximumSignalQuitSteps = 16;
    Liveness life_;
};

}  // namespace lilanbao
