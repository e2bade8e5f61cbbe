#include "features/menu_bar_spacing.h"

#include "features/dialog_holds.h"
#include "features/icons_that_do_not_fit.h"
#include "features/organization_sheets.h"
#include "features/status_reports.h"
#include "menubar/scanner.h"
#include "platform/accessibility.h"
#include "platform/dialogs.h"
#include "platform/dispatch.h"
#include "platform/displays.h"
#include "platform/file_system.h"
#include "platform/preferences.h"
#include "platform/system_info.h"
#include "platform/workspace.h"
#include "sheets/menu_bar_spacing_sheet.h"
#include "visibility/native_visibility.h"

#include <algorithm>
#include <set>

namespace lilanbao {
namespace {

bool live(const BarItem& item)
{
    return !item.isPlaceholder && !item.isPending && item.frame.width > 0 && item.frame.height > 0;
}

QString quoted(const QString& name)
{
    return QStringLiteral("“") + name + QStringLiteral("”");
}

QString nameOf(const std::filesystem::path& bundle)
{
    return QString::fromStdString(bundle.stem().string());
}

QString joined(const QStringList& names)
{
    return names.join(QStringLiteral("、"));
}

}  // namespace

MenuBarSpacing::MenuBarSpacing(Services services, Questions questions, Consequences consequences)
    : services_(services)
    , questions_(std::move(questions))
    , consequences_(std::move(consequences))
{
}

MenuBarSpacing::~MenuBarSpacing()
{
    stop();
}

std::filesystem::path MenuBarSpacing::recordFile() const
{
    return services_.visibility.folder() / spacingRecordFileName;
}

SpacingPreferences MenuBarSpacing::keys() const
{
    return {services_.preferences.currentHostGlobalValue(StatusItemSpacing::spacingKey),
            services_.preferences.currentHostGlobalValue(StatusItemSpacing::paddingKey)};
}

MenuBarSpacingSheet* MenuBarSpacing::sheet() const
{
    // A closed sheet is deleted a moment later.
    return sheet_ && sheet_->isVisible() ? sheet_.data() : nullptr;
}

// ---------------------------------------------------------------- launch and quit

void MenuBarSpacing::start()
{
    // This program and what runs beside it read the keys as they are now: nothing tells when
    // another application read them, and most started in the same log in.
    atStart_ = keys().effective();
    for (const RunningApplication& app : services_.workspace.runningApplications())
        launchedWith_.emplace(app.pid, atStart_);
    // Read when the scans read them (`noteLaunches`), or when something needs them first.
    runningObserver_ = services_.workspace.observeRunningApplications([this, life = life_.watch()] {
        if (life.alive())
            launchesPending_ = true;
    });
    frontObserver_ = services_.workspace.observeFrontApplication([this, life = life_.watch()] {
        if (life.alive())
            ++frontChanges_;
    });

    record_ = readRecord();
    if (!record_ || record_->finished)
        return;
    // A change was under way when the program ended: applications it had quit are opened again,
    // and the record tells what it wrote and what was there before.
    const auto running = services_.workspace.runningApplications();
    QStringList reopened;
    QStringList failed;
    for (const std::string& path : record_->reopen) {
        const bool runs = std::any_of(running.begin(), running.end(), [&](const RunningApplication& app) {
            return app.bundleURL && app.bundleURL->lexically_normal() == std::filesystem::path(path).lexically_normal();
        });
        if (runs)
            continue;
        const LaunchResult result = services_.workspace.openApplication(path);
        // Named as it calls itself once it runs; the bundle's name otherwise.
        QString name = nameOf(path);
        for (const RunningApplication& app : services_.workspace.runningApplications())
            if (result.opened && app.localizedName && app.bundleURL
                && app.bundleURL->lexically_normal() == std::filesystem::path(path).lexically_normal())
                name = QString::fromStdString(*app.localizedName);
        (result.opened ? reopened : failed) << quoted(name);
    }
    const SpacingPreferences now = keys();
    QString text = QStringLiteral("理栏宝上次更改菜单栏间距时没有做完");
    if (now == record_->written && !(record_->written == record_->before)) {
        text += QStringLiteral("：新的间距已写入，可在“菜单栏间距”中恢复");
    } else if (now == record_->before) {
        record_->written = now;  // the keys were never written: no change of this program stands
        text += QStringLiteral("：间距没有改变");
    }
    if (!reopened.isEmpty())
        text += QStringLiteral("；已重新打开 ") + joined(reopened);
    if (!failed.isEmpty())
        text += QStringLiteral("；未能重新打开 ") + joined(failed);
    record_->reopen.clear();
    record_->finished = true;
    if (!writeRecord(*record_))
        text += QStringLiteral("；记录未能更新");
    services_.status.set(StatusReports::Slot::notice, text);
    services_.status.show();
}

void MenuBarSpacing::stop()
{
    runningObserver_.reset();
    frontObserver_.reset();
    quitObserver_.reset();
    for (const auto& pending : {quitDeadline_, reopenLater_})
        if (pending)
            pending->cancel();
}

void MenuBarSpacing::catchUpLaunches()
{
    if (launchesPending_)
        noteLaunches(services_.workspace.runningApplications());
}

void MenuBarSpacing::noteLaunches(const std::vector<RunningApplication>& running)
{
    launchesPending_ = false;
    std::set<int> pids;
    const StatusItemSpacing now = keys().effective();
    for (const RunningApplication& app : running) {
        pids.insert(app.pid);
        if (launchedWith_.emplace(app.pid, now).second)
            ++launchRecords_;
    }
    launchRecords_ += std::erase_if(launchedWith_, [&](const auto& entry) { return !pids.contains(entry.first); });
}

// ---------------------------------------------------------------- the bar

bool MenuBarSpacing::reopenable(const std::optional<std::string>& bundleIdentifier, int pid) const
{
    // Never the system's own agents, nor this program.
    if (!bundleIdentifier || bundleIdentifier->starts_with("com.apple."))
        return false;
    return *bundleIdentifier != services_.systemInfo.ownBundleIdentifier().value_or("") && launchedWith_.contains(pid);
}

// Where the room for status items begins: right of the camera housing, or where the front
// application's menus end when they reach further. The menus answer the system-wide hit test
// where they are; the boundary is found by halving, to a 64th of a point.
double MenuBarSpacing::roomStart(const std::vector<BarItemPtr>& items, const Rect& display, const Rect& housing)
{
    Accessibility& ax = services_.accessibility;
    const AccessibilityElement systemWide = ax.systemWideElement();
    const double y = items.empty() ? display.y + 12 : items.front()->frame.y + items.front()->frame.height / 2;
    const auto menusAt = [&](double x) {
        const auto hit = ax.copyElementAtPosition(systemWide, static_cast<float>(x), static_cast<float>(y));
        if (!hit.ok())
            return false;
        return std::none_of(items.begin(), items.end(), [&](const BarItemPtr& item) { return item->element == *hit.value; });
    };
    double low = housing.width > 0 ? housing.maxX() : display.x;
    double high = display.maxX();
    if (!menusAt(low + 0.25))
        return low;
    while (high - low > 1.0 / 64) {
        const double middle = (low + high) / 2;
        (menusAt(middle) ? low : high) = middle;
    }
    return high;
}

MenuBarSpacing::Bar MenuBarSpacing::currentBar()
{
    catchUpLaunches();
    Bar bar;
    const auto displays = services_.displays.activeDisplays();
    const auto main = std::find_if(displays.begin(), displays.end(), [](const Display& d) { return d.bounds.x == 0 && d.bounds.y == 0; });
    if (main == displays.end() && displays.empty())
        return bar;
    const Display& display = main != displays.end() ? *main : displays.front();
    bar.display = display.bounds;
    bar.housing = display.cameraHousing;

    std::map<int, const RunningApplication*> byPid;
    std::vector<RunningApplication> asked;
    if (!questions_.running)
        asked = services_.workspace.runningApplications();
    const std::vector<RunningApplication>& running = questions_.running ? questions_.running() : asked;
    for (const RunningApplication& app : running)
        byPid[app.pid] = &app;
    // Every item takes its room: the ones the switches manage, the system's, and this program's
    // own, which the scan leaves out.
    std::vector<BarItemPtr> items = services_.scan.items();
    const std::size_t managed = items.size();  // only these are counted: the others are never 显示 or 收纳
    items.insert(items.end(), services_.scan.unmanaged().begin(), services_.scan.unmanaged().end());
    if (const auto own = services_.systemInfo.ownBundleIdentifier())
        for (BarItemPtr& item :
             Scanner::scan({services_.accessibility, services_.workspace, services_.systemInfo}, *own, std::nullopt, &running))
            items.push_back(std::move(item));
    const std::set<std::string>& off = services_.visibility.hiddenBundles();
    const std::set<std::string>& stillShown = services_.visibility.unconcealedBundles();
    const StatusItemSpacing now = keys().effective();
    std::map<int, double> leftEdge;  // of each reopenable application's leftmost item
    for (std::size_t index = 0; index < items.size(); ++index) {
        const BarItemPtr& item = items[index];
        // Icons switched off stay in the list from the scan before, but take no room.
        if (!live(*item) || (off.contains(item->bundleID) && !stillShown.contains(item->bundleID)))
            continue;
        const std::optional<int> pid = services_.accessibility.pid(item->element);
        if (!pid)
            continue;
        const auto launched = launchedWith_.find(*pid);
        const auto app = byPid.find(*pid);
        const bool canReopen = app != byPid.end() && app->second->bundleURL && reopenable(app->second->bundleIdentifier, *pid);
        bar.items.push_back({item->frame, launched != launchedWith_.end() ? launched->second : now,
                             index < managed && services_.iconsThatDoNotFit.counts(*item), canReopen});
        bar.scanned.push_back(item);
        if (!canReopen)
            continue;
        if (const auto [at, added] = leftEdge.emplace(*pid, item->frame.x); added)
            bar.reopenable.push_back(
                {*pid, QString::fromStdString(app->second->localizedName.value_or(item->owner)), *app->second->bundleURL});
        else
            at->second = std::min(at->second, item->frame.x);
    }
    // Left to right, as a person reads the bar.
    std::stable_sort(bar.reopenable.begin(), bar.reopenable.end(),
                     [&](const Application& a, const Application& b) { return leftEdge[a.pid] < leftEdge[b.pid]; });
    bar.roomStart = roomStart(bar.scanned, bar.display, bar.housing);
    return bar;
}

SpacingBar MenuBarSpacing::sheetBar(const Bar& bar) const
{
    SpacingBar drawn;
    drawn.items = bar.items;
    drawn.roomStart = bar.roomStart;
    drawn.display = bar.display;
    drawn.housing = bar.housing;
    for (const BarItemPtr& item : bar.scanned) {
        drawn.icons.push_back(item->icon && services_.iconPainter ? services_.iconPainter(*item->icon, 16) : QPixmap());
        drawn.titles.push_back(QString::fromStdString(item->title));
    }
    return drawn;
}

bool MenuBarSpacing::tighterSpacingFits()
{
    if (services_.iconsThatDoNotFit.icons().empty() || (questions_.barAsSet && !questions_.barAsSet()))
        return false;
    const StatusItemSpacing now = keys().effective();
    if (now.spacing <= narrowestSpacing)
        return false;
    catchUpLaunches();
    FitsKey key{services_.scan.generation(),
                services_.iconsThatDoNotFit.icons(),
                services_.visibility.hiddenBundles(),
                services_.visibility.unconcealedBundles(),
                now,
                frontChanges_,
                launchRecords_};
    if (fits_ && fits_->first == key)
        return fits_->second;
    const Bar bar = currentBar();
    const SpacingForecast forecast = forecastSpacing(bar.items, bar.roomStart, {narrowestSpacing, narrowestSpacing});
    const bool fits = forecast.counted > 0 && forecast.afterLogIn == forecast.counted && forecast.now < forecast.counted;
    fits_.emplace(std::move(key), fits);
    return fits;
}

// ---------------------------------------------------------------- the sheet

void MenuBarSpacing::openSheet()
{
    if (sheet() || relaunching_)
        return;
    const Bar bar = currentBar();
    const SpacingPreferences now = keys();
    // What was there before this program's change, while it stands; the default is a choice of
    // its own already.
    std::optional<SpacingPreferences> before;
    if (record_ && record_->written == now && !(record_->before == now) && !record_->before.unset())
        before = record_->before;
    auto made = std::make_unique<MenuBarSpacingSheet>(sheetBar(bar), now, before);
    MenuBarSpacingSheet* shown = made.get();
    shown->onApply = [this, life = life_.watch()](const SpacingPreferences& target) {
        if (life.alive())
            apply(target);
    };
    shown->onRelaunch = [this, life = life_.watch()] {
        if (life.alive())
            confirmRelaunch();
    };
    shown->onLater = [this, life = life_.watch()] {
        if (!life.alive())
            return;
        offered_.clear();
        finish();
        services_.status.reportOutcome(record_ && record_->written.unset() ? QStringLiteral("已恢复系统默认的菜单栏间距，下次登录时生效")
                                                                           : QStringLiteral("菜单栏间距已更改，下次登录时生效"));
    };
    services_.sheets.beginOrganizationSheet(std::move(made), false);
    if (services_.sheets.organizationSheet() == shown)
        sheet_ = shown;
}

std::optional<SpacingRecord> MenuBarSpacing::readRecord()
{
    ReadOutcome outcome = services_.fileSystem.readWithin(recordFile(), maximumSpacingRecordBytes);
    if (const auto* failure = std::get_if<ReadFailure>(&outcome)) {
        // Unusable (too large, not a file) is kept aside below; refused may read next time.
        if (*failure != ReadFailure::unusable)
            return std::nullopt;
    } else if (auto record = decodeSpacingRecord(std::get<std::string>(outcome))) {
        return record;
    }
    const std::filesystem::path aside = services_.visibility.folder() / "menu-bar-spacing.rejected.json";
    if (services_.fileSystem.moveAside(recordFile(), aside))
        services_.status.set(StatusReports::Slot::notice,
                             QStringLiteral("菜单栏间距的记录无法读取，已保留为“") + QString::fromStdString(aside.filename().string())
                                 + QStringLiteral("”"));
    return std::nullopt;
}

bool MenuBarSpacing::writeRecord(const SpacingRecord& record)
{
    return services_.fileSystem.createFolders(services_.visibility.folder())
        && services_.fileSystem.writeAtomically(recordFile(), encodeSpacingRecord(record));
}

void MenuBarSpacing::apply(const SpacingPreferences& target)
{
    if (!sheet() || relaunching_)
        return;
    // Whatever launched before the keys change read the values there are now.
    catchUpLaunches();
    const SpacingPreferences now = keys();
    SpacingRecord record;
    // A change of this program that still stands keeps what was there before it; otherwise what
    // is there now is what a restore goes back to.
    record.before = record_ && record_->written == now ? record_->before : now;
    record.written = target;
    record.finished = false;
    // Journaled first: should the program end between here and the end, the next start knows.
    if (!writeRecord(record)) {
        sheet_->showError(QStringLiteral("未能在理栏宝的数据文件夹里记下原来的间距，没有更改。请检查磁盘空间和权限。"));
        return;
    }
    record_ = record;
    Preferences& preferences = services_.preferences;
    const auto put = [&](std::string_view key, const std::optional<PreferenceValue>& value) {
        if (value)
            preferences.setCurrentHostGlobalValue(key, *value);
        else
            preferences.removeCurrentHostGlobalValue(key);
    };
    put(StatusItemSpacing::spacingKey, target.spacing);
    put(StatusItemSpacing::paddingKey, target.padding);
    if (!preferences.synchronizeCurrentHostGlobals() || !(keys() == target)) {
        // What was there goes back, so nothing half-written stands.
        put(StatusItemSpacing::spacingKey, now.spacing);
        put(StatusItemSpacing::paddingKey, now.padding);
        [[maybe_unused]] const bool restored = preferences.synchronizeCurrentHostGlobals();  // the record still says it all
        record_->written = now;
        record_->finished = true;
        [[maybe_unused]] const bool noted = writeRecord(*record_);  // unfinished, it is read as such at the next start
        sheet_->showError(QStringLiteral("系统没有保存菜单栏间距，间距保持原样。"));
        return;
    }
    services_.status.clear(StatusReports::Slot::notice);
    consequences_.changed();

    // The applications whose items are in the bar and that did not read these values.
    const StatusItemSpacing values = target.effective();
    const Bar bar = currentBar();
    offered_.clear();
    for (const Application& application : bar.reopenable)
        if (const auto launched = launchedWith_.find(application.pid); launched == launchedWith_.end() || !(launched->second == values))
            offered_.push_back(application);
    QStringList names;
    for (const Application& application : offered_)
        names << application.name;
    sheet_->showOffer(target.unset() ? QStringLiteral("已恢复系统默认的菜单栏间距") : QStringLiteral("已写入新的菜单栏间距"), names);
}

void MenuBarSpacing::finish()
{
    if (!record_ || record_->finished)
        return;
    record_->finished = true;
    record_->reopen.clear();
    if (!writeRecord(*record_))
        services_.status.setMessage(QStringLiteral("菜单栏间距已更改，但理栏宝的记录未能更新"));
}

// ---------------------------------------------------------------- reopening

void MenuBarSpacing::confirmRelaunch()
{
    if (offered_.empty() || relaunching_ || alertHold_)
        return;
    QStringList names;
    for (const Application& application : offered_)
        names << application.name;
    Alert alert;
    alert.style = AlertStyle::informational;
    alert.messageText = QStringLiteral("重新打开 %1 个应用？").arg(offered_.size()).toStdString();
    alert.informativeText = (joined(names)
                             + QStringLiteral(" 将依次退出并重新打开，它们的图标随后按新的间距排列。有未存储内容的应用会先询问你；"
                                              "不肯退出的应用保持原样。"))
                                .toStdString();
    alert.buttons = {{"重新打开", "\r", false}, {"取消", "\x1b", false}};
    alertHold_ = services_.dialogHolds.sharedHold();
    services_.dialogs.beginAlert(alert, [this, life = life_.watch()](AlertResponse response) {
        if (!life.alive())
            return;
        alertHold_.reset();
        // The sheet may have gone meanwhile (a quit cancels it): then nothing is reopened.
        if (response.buttonIndex != 0 || !sheet() || offered_.empty())
            return;
        relaunching_ = true;
        queue_ = offered_;
        done_ = 0;
        failures_.clear();
        relaunchNext();
    });
}

void MenuBarSpacing::relaunchNext()
{
    if (queue_.empty()) {
        relaunchDone();
        return;
    }
    Application application = queue_.front();
    queue_.erase(queue_.begin());
    if (sheet_)
        sheet_->showProgress(QStringLiteral("正在重新打开 %1（%2/%3）…")
                                 .arg(quoted(application.name))
                                 .arg(offered_.size() - queue_.size())
                                 .arg(offered_.size()));
    const auto running = services_.workspace.runningApplications();
    if (std::none_of(running.begin(), running.end(), [&](const RunningApplication& app) { return app.pid == application.pid; })) {
        failures_ << quoted(application.name) + QStringLiteral("已不在运行，没有打开");
        services_.dispatch.async([this, life = life_.watch()] {
            if (life.alive())
                relaunchNext();
        });
        return;
    }
    // Noted before it quits: should this program end before it is open again, the next start
    // opens it.
    record_->reopen.push_back(application.bundleURL.string());
    record_->finished = false;
    if (!writeRecord(*record_)) {
        record_->reopen.pop_back();
        failures_ << quoted(application.name) + QStringLiteral("没有重新打开：未能更新理栏宝的记录");
        queue_.clear();
        relaunchDone();
        return;
    }
    if (!services_.workspace.requestQuit(application.pid)) {
        record_->reopen.pop_back();
        failures_ << quoted(application.name) + QStringLiteral("没有退出，它的图标保持原样");
        relaunchNext();
        return;
    }
    waitForQuit(application);
}

void MenuBarSpacing::waitForQuit(Application application)
{
    quitting_ = application;
    const auto gone = [this, pid = application.pid] {
        const auto running = services_.workspace.runningApplications();
        return std::none_of(running.begin(), running.end(), [&](const RunningApplication& app) { return app.pid == pid; });
    };
    const auto settle = [this](bool quit) {
        if (!quitting_)
            return;
        const Application settled = *std::exchange(quitting_, std::nullopt);
        quitObserver_.reset();
        if (quitDeadline_)
            quitDeadline_->cancel();
        if (quit) {
            // A moment for the process to be gone before its bundle opens again.
            reopenLater_ = services_.dispatch.after(reopenDelay, [this, life = life_.watch(), settled] {
                if (life.alive())
                    reopen(settled);
            });
            return;
        }
        // It kept running: it still lays out its icon as before, and is not reopened.
        std::erase(record_->reopen, settled.bundleURL.string());
        [[maybe_unused]] const bool noted = writeRecord(*record_);  // a stale entry opens nothing: it runs
        failures_ << quoted(settled.name) + QStringLiteral("没有退出，它的图标保持原样");
        relaunchNext();
    };
    // Settled outside the observer's own call, which it ends.
    quitObserver_ = services_.workspace.observeRunningApplications([this, life = life_.watch(), gone, settle] {
        if (life.alive() && quitting_ && gone())
            services_.dispatch.async([life, settle] {
                if (life.alive())
                    settle(true);
            });
    });
    quitDeadline_ = services_.dispatch.after(quitTimeout, [this, life = life_.watch(), gone, settle] {
        if (life.alive() && quitting_)
            settle(gone());
    });
    if (gone())
        settle(true);
}

void MenuBarSpacing::reopen(Application application)
{
    const LaunchResult result = services_.workspace.openApplication(application.bundleURL);
    std::erase(record_->reopen, application.bundleURL.string());
    [[maybe_unused]] const bool noted = writeRecord(*record_);  // at worst the next start opens it: it is already open
    if (result.opened)
        ++done_;
    else
        failures_ << quoted(application.name) + QStringLiteral("已退出，但未能重新打开")
                + (result.error.empty() ? QString() : QStringLiteral("：") + QString::fromStdString(result.error));
    relaunchNext();
}

void MenuBarSpacing::relaunchDone()
{
    relaunching_ = false;
    finish();
    QString text = done_ > 0 ? QStringLiteral("已重新打开 %1 个应用，它们的图标已按新的间距排列").arg(done_) : QString();
    if (!failures_.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("；")) + failures_.join(QStringLiteral("；"));
    if (sheet_)
        sheet_->showResult(text);
    services_.status.reportOutcome(text);
    offered_.clear();
}

}  // namespace lilanbao
