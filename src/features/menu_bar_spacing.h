#pragma once

#include "drawer/icon_painter.h"
#include "features/interactions.h"
#include "layout/menu_bar_spacing.h"
#include "menubar/scan_snapshot.h"
#include "platform/liveness.h"
#include "platform/observation.h"
#include "platform/workspace.h"

#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lilanbao {

class Accessibility;
class DelayedWork;
class DialogHolds;
class Dialogs;
class Dispatch;
class Displays;
class FileSystem;
class IconsThatDoNotFit;
class MenuBarSpacingSheet;
class NativeVisibility;
class OrganizationSheets;
class Preferences;
class StatusReports;
class SystemInfo;
struct SpacingBar;

// The menu bar's status item spacing: the two per-host global preferences every application reads
// when it starts. The "菜单栏间距" sheet forecasts, for each choice, how many icons set to 显示 fit
// on this display; applying writes both keys (journaled in a record of their own, written before
// them), then reopens the applications that can take the new values at once, after asking, or
// leaves them for the next log in. With icons that do not fit, it says whether a tighter spacing
// would fit them all.
//
// Owns: the record of this program's change (`menu-bar-spacing.json` in the data folder, never
// exported), the values each running application read when it started as far as this program
// can know them, the reopening under way.
// Reads: the two keys, the scanned items, which icons are set to 显示 (through
// `IconsThatDoNotFit`), which switches are off, the main display and its housing, the system-wide
// hit test (where the front application's menus end), the running applications.
// Changes: the two keys, the record, which applications run (quitting and opening the ones the
// person agreed to), the status line; the sheet through `OrganizationSheets`.
class MenuBarSpacing {
public:
    struct Services {
        Dispatch& dispatch;
        Preferences& preferences;
        Workspace& workspace;
        FileSystem& fileSystem;
        Accessibility& accessibility;
        Displays& displays;
        SystemInfo& systemInfo;
        Dialogs& dialogs;
        DialogHolds& dialogHolds;
        const NativeVisibility& visibility;
        IconsThatDoNotFit& iconsThatDoNotFit;
        OrganizationSheets& sheets;
        StatusReports& status;
        const IconPainter& iconPainter;  // empty until the platform gives one
        const ScanSnapshot& scan;
    };
    struct Questions {
        // False while room is made or icons are revealed: the bar is not as the person set it.
        std::function<bool()> barAsSet;
        // The running applications as the scans last looked at them.
        std::function<const std::vector<RunningApplication>&()> running;
    };
    struct Consequences {
        std::function<void()> changed;  // the status line's hint may have changed
    };

    MenuBarSpacing(Services services, Questions questions, Consequences consequences);
    ~MenuBarSpacing();

    // At launch: what each running application read, and a change a crash interrupted: the
    // applications it had quit are opened again and the status line says what stands.
    void start();
    void stop();

    // 菜单栏间距…: the sheet, unless another sheet or dialog is open.
    void openSheet();
    MenuBarSpacingSheet* sheet() const;

    // Whether icons set to 显示 do not fit now and the narrowest spacing the sheet offers would
    // fit them all once every application has it. Worked out once for each state of the bar
    // (scan, switches, the icons that do not fit, the keys, the front application).
    bool tighterSpacingFits();

    // The running applications as the scans last read them: launched ones are noted with the
    // values they read. Launches heard of and not yet read are noted before anything relies on
    // them.
    void noteLaunches(const std::vector<RunningApplication>& running);

    // The keys as the domain holds them.
    SpacingPreferences keys() const;
    // The record as it was last read or written; absent when there is none.
    const std::optional<SpacingRecord>& record() const { return record_; }
    std::filesystem::path recordFile() const;
    // How long an application asked to quit is given before it counts as having refused.
    static constexpr double quitTimeout = 10;  // seconds
    // How long after an application quit it is opened again.
    static constexpr double reopenDelay = 0.5;  // seconds

private:
    struct Application {
        int pid = 0;
        QString name;
        std::filesystem::path bundleURL;
    };
    // The bar as the forecast needs it; `applications` are those whose items are in it that can
    // be reopened, left to right.
    struct Bar {
        std::vector<ScannedStatusItem> items;
        std::vector<BarItemPtr> scanned;  // one per item
        std::vector<Application> reopenable;
        double roomStart = 0;
        Rect display;
        Rect housing;
    };
    Bar currentBar();
    double roomStart(const std::vector<BarItemPtr>& items, const Rect& display, const Rect& housing);
    bool reopenable(const std::optional<std::string>& bundleIdentifier, int pid) const;
    void catchUpLaunches();
    SpacingBar sheetBar(const Bar& bar) const;

    // Writes the record, then the keys; the sheet is told what came of it.
    void apply(const SpacingPreferences& target);
    bool writeRecord(const SpacingRecord& record);
    std::optional<SpacingRecord> readRecord();
    void finish();
    void confirmRelaunch();
    void relaunchNext();
    void waitForQuit(Application application);
    void reopen(Application application);
    void relaunchDone();

    Services services_;
    Questions questions_;
    Consequences consequences_;
    std::optional<SpacingRecord> record_;
    // The values each process read when it started, by pid, as this program saw them start;
    // those running when it started read what it read.
    std::map<int, StatusItemSpacing> launchedWith_;
    StatusItemSpacing atStart_;
    ObservationToken runningObserver_;
    bool launchesPending_ = false;
    // What `tighterSpacingFits` answered, and for which bar.
    struct FitsKey {
        std::int64_t scan = -1;
        std::vector<BarItemPtr> overflow;
        std::set<std::string> off;
        std::set<std::string> stillShown;
        StatusItemSpacing keys;
        int frontChanges = 0;
        std::size_t launchRecords = 0;
        bool operator==(const FitsKey&) const = default;
    };
    std::optional<std::pair<FitsKey, bool>> fits_;
    ObservationToken frontObserver_;
    int frontChanges_ = 0;
    std::size_t launchRecords_ = 0;  // changes of `launchedWith_`
    QPointer<MenuBarSpacingSheet> sheet_;

    // The reopening under way: those still to go, the one quitting, what went wrong.
    std::vector<Application> queue_;
    std::vector<Application> offered_;
    std::size_t done_ = 0;
    QStringList failures_;
    std::optional<Application> quitting_;
    ObservationToken quitObserver_;
    std::shared_ptr<DelayedWork> quitDeadline_;
    std::shared_ptr<DelayedWork> reopenLater_;
    std::shared_ptr<Interactions::Hold> alertHold_;
    bool relaunching_ = false;
    Liveness life_;
};

}  // namespace lilanbao
