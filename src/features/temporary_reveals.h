#pragma once

#include "features/interactions.h"
#include "features/reveal_state.h"
#include "platform/geometry.h"
#include "platform/liveness.h"
#include "platform/observation.h"

#include <functional>
#include <set>
#include <string>

namespace lilanbao {

class Accessibility;
class Dispatch;
class Displays;
class EventMonitors;
class SavedChanges;
class StatusReports;
class Store;
class SystemInfo;
class Workspace;

// Collected icons let back into the menu bar for a while: all of them (an Option-click, or a
// scroll up over an empty part of the menu bar), or one application whose menu is being opened.
// After 15 seconds, unless a menu of the revealed application is still open, they are hidden
// again. While a reveal lasts it holds the interaction scope, so a scene switch waits for it.
//
// Owns: the reveal (what is let back, its timer, the watch on an opened menu), its hold on the
// scope, the scroll monitor.
// Reads: the menu bar through accessibility, the displays, the reveal-on-scroll option.
// Changes: the option (through `SavedChanges`); after each change of the reveal, what `changed`
// and `applySwitches` do.
class TemporaryReveals {
public:
    struct Services {
        Dispatch& dispatch;
        Accessibility& accessibility;
        Workspace& workspace;
        SystemInfo& systemInfo;
        Displays& displays;
        EventMonitors& eventMonitors;
        Interactions& interactions;
        SavedChanges& changes;
        StatusReports& status;
    };
    struct Questions {
        // The switches can be written: the process is trusted and the preference file is there.
        std::function<bool()> canSwitch;
    };
    struct Consequences {
        std::function<void()> cannotReveal;  // an Option-click without switches opens the drawer instead
        std::function<void()> changed;       // what is revealed changed: the item list follows
        // The switches written as the reveal now asks, with how it went.
        std::function<void(std::function<void(bool ok)> completion)> applySwitches;
        std::function<void()> refresh;  // a scan of the menu bar
    };

    TemporaryReveals(Services services, Questions questions, Consequences consequences);

    // Starts watching scrolls.
    void start();
    // At quit: every reveal ends and nothing more is watched.
    void stop();

    const RevealState& state() const { return reveal_; }
    bool revealed() const { return reveal_.allRevealed(); }
    const NativeMenuObservation* nativeMenuObservation() const { return reveal_.observation(); }

    // Every collected icon comes back; a single reveal is replaced.
    void revealCollected();
    // Ends the reveal unless the revealed application's menu is still open; then looks again
    // 2 seconds later.
    void hideAgain();
    // Ends either kind of reveal; the switches go back as the profile says.
    void finishTemporaryReveal();

    // Lets one application back (with `room` switched off meanwhile), held and timed like every
    // reveal; returns the reveal's id.
    std::string revealOne(const std::string& bundleID, std::set<std::string> room);
    bool isCurrent(const std::string& id) const { return reveal_.isCurrent(id); }
    // More applications switched off while the single reveal lasts.
    void makeRoom(const std::set<std::string>& room) { reveal_.makeRoom(room); }
    // The menu opened for the single reveal; its closing ends the reveal.
    void watch(std::unique_ptr<NativeMenuObservation> observation) { reveal_.watch(std::move(observation)); }

    // An application taken out of the profile: a single reveal of it ends at once, without
    // writing the switches (the caller does that with the rest of its change).
    void forgetExcluded(const Store& store);
    // Lets go of the interaction scope when nothing is revealed any more.
    void letGoIfEnded();

    // A scroll somewhere on screen (accessibility space, lines, positive upwards): with
    // "在菜单栏滚动时显示收纳图标" on, up over an empty part of a menu bar reveals the collected
    // icons, down ends that reveal.
    void menuBarScrolled(Point location, double lines);
    bool revealsOnScroll() const;
    void toggleRevealOnScroll();

    // How long revealed icons stay in the menu bar unless a menu is still open, in seconds.
    static constexpr double revealLifetime = 15;

private:
    void hold();
    void startRehideTimer(double seconds);
    bool revealedMenuIsOpen(const std::string& bundleID);

    Services services_;
    Questions questions_;
    Consequences consequences_;
    RevealState reveal_;
    Interactions::Hold hold_;
    ObservationToken scrollMonitor_;
    Liveness life_;
};

}  // namespace lilanbao
