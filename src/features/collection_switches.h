#pragma once

#include "menubar/bar_item.h"
#include "menubar/scan_snapshot.h"
#include "platform/liveness.h"
#include "platform/workspace.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace lilanbao {

class Accessibility;
class DialogHolds;
class Dispatch;
class IconsThatDoNotFit;
class Interactions;
class NativeVisibility;
class SettingsWindow;
class StatusReports;
class Store;
class SystemInfo;
class TemporaryReveals;
class Workspace;

// Writing the positions to the system's per-application menu bar switches, and the status line's
// account of whether that works: the grant (启用收纳…), the accessibility permission, a failed
// write. Only the answer to the newest write counts; an older one that arrives late is dropped.
//
// Owns: the number of the newest write, whether it failed, whether a re-apply was announced.
// Reads: the store, the scanned items, what is revealed, the icons that do not fit.
// Changes: the switches (through `NativeVisibility`), the status line, the window's 全部收纳
// button; after a write that counts, what `applied` does.
class CollectionSwitches {
public:
    struct Services {
        Dispatch& dispatch;
        Accessibility& accessibility;
        Workspace& workspace;
        SystemInfo& systemInfo;
        const Store& store;
        NativeVisibility& visibility;
        Interactions& interactions;
        DialogHolds& dialogHolds;
        StatusReports& status;
        const TemporaryReveals& reveals;
        IconsThatDoNotFit& iconsThatDoNotFit;
        const ScanSnapshot& scan;
    };
    struct Questions {
        std::function<bool()> quitting;  // quitting was allowed: every switch stays on
        // The running applications as the scans last looked at them.
        std::function<const std::vector<RunningApplication>&()> running;
        // Icons set to 显示 do not fit, and a tighter menu bar spacing would fit them all.
        std::function<bool()> tighterSpacingFits;
    };
    struct Consequences {
        std::function<void()> applied;  // a write that counts answered: the preview and the drawer follow
        std::function<void()> refresh;  // a scan of the menu bar
    };

    CollectionSwitches(Services services, Questions questions, Consequences consequences);

    // Where the 全部收纳 button shows; null while there is no window.
    void setWindow(SettingsWindow* window) { window_ = window; }

    // Writes the switches as the positions and the reveal say; `completion` hears whether it
    // worked (false too when a newer write overtook it).
    void applyNativeVisibility(std::function<void(bool)> completion = nullptr);
    // The status line's state and routine slots, as things stand now.
    void updateVisibilityMessage();
    // 启用收纳…: asks for the grant, or with the grant held writes the switches again.
    void enableCollection();
    // 检查权限: the system's privacy settings.
    void openPermission();

    std::int64_t visibilityRequest() const { return visibilityRequest_; }
    bool visibilityFailed() const { return visibilityFailed_; }

private:
    bool accessibilityTrusted() const;
    // The check of write `request` answered.
    void answered(std::int64_t request, bool ok, const std::function<void(bool)>& completion);
    // The icons a write moved have settled; `scan` asks for a scan that sees where they stand.
    void switchesSettled(bool scan);

    Services services_;
    Questions questions_;
    Consequences consequences_;
    SettingsWindow* window_ = nullptr;
    std::int64_t visibilityRequest_ = 0;
    std::int64_t answeredRequest_ = 0;  // the newest write whose check answered
    bool lastAnswerOk_ = false;         // and whether it found the switches as written
    bool visibilityFailed_ = false;
    // 启用收纳… with the grant held wrote the switches again; the next current answer says how it went.
    bool reapplyAnnounced_ = false;
    // A write changed which icons are hidden and its check has not answered: the icons move.
    bool switchesMoving_ = false;
    Liveness life_;
};

}  // namespace lilanbao
