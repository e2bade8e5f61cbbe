#include "visibility/native_visibility.h"

#include "layout/manageable.h"
#include "menubar/scanner.h"
#include "platform/bookmarks.h"
#include "platform/dialogs.h"
#include "platform/dispatch.h"
#include "platform/file_system.h"
#include "platform/system_info.h"
#include "platform/workspace.h"
#include "plist/plist_codec.h"
#include "visibility/file_url.h"
#include "visibility/menu_bar_switch_plan.h"
#include "visibility/recovery_journal.h"

#include <algorithm>

namespace lilanbao {
namespace {

// Works on the text of the path alone: "/a/b/../c" becomes "/a/c", but symbolic links are not
// followed. Both sides of a comparison must pass through it.
std::filesystem::path standardized(const std::filesystem::path& path)
{
    return std::filesystem::absolute(path).lexically_normal();
}

// The view borrows the vector's storage, so it must not outlive `data`; callers use it within a
// single call.
std::string_view bytesOf(const std::vector<std::uint8_t>& data)
{
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

std::set<std::string> intersection(const std::set<std::string>& a, const std::set<std::string>& b)
{
    std::set<std::string> result;
    // Relies on both sets being sorted. Results arrive in ascending order, so the end of `result`
    // is the right insertion hint.
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(result, result.end()));
    return result;
}

}  // namespace

NativeVisibility::NativeVisibility(Services services)
    : services_(services)
{
    const auto support =
        services_.fileSystem.applicationSupportFolder().value_or(services_.fileSystem.homeFolder() / "Library" / "Application Support");
    folder_ = support / "理栏宝";
}

NativeVisibility::~NativeVisibility()
{
    // Ended before anything else, so a verification still queued sees the object as gone and does
    // not touch its members.
    life_.end();
    if (accessURL_)
        services_.bookmarks.stopAccessing(*accessURL_);
}

std::filesystem::path NativeVisibility::containerFolder() const
{
    return services_.fileSystem.homeFolder() / "Library" / "Group Containers" / std::string(preferenceDomain);
}

std::string NativeVisibility::containerPath() const
{
    return containerFolder().string() + "/";
}

std::filesystem::path NativeVisibility::preferenceFile() const
{
    return containerFolder() / "Library" / "Preferences" / (std::string(preferenceDomain) + ".plist");
}

bool NativeVisibility::isAvailable() const
{
    // Short-circuits from left to right, so the preference functions are probed only on a system
    // that is new enough.
    return services_.systemInfo.operatingSystemMajorVersion() >= minimumMajorVersion && services_.preferences.containerFunctionsFound()
        && services_.preferences.suiteAnswersSetContainer();
}

bool NativeVisibility::canManage(std::string_view bundleID) const
{
    const auto own = services_.systemInfo.ownBundleIdentifier();
    // When the system reports no own identifier, the built-in one takes its place, so this
    // program's own bundle is still recognised. `own` has to stay a local here because the view
    // points into it.
    return lilanbao::canManage(bundleID, own ? std::string_view(*own) : builtInBundleIdentifier);
}

void NativeVisibility::reached(Step step)
{
    if (stepHook_)
        stepHook_(step);
}

bool NativeVisibility::openAccess()
{
    // A set `accessURL_` means one access is already open. Starting another would leave one
    // unmatched, since the destructor stops just one.
    if (accessURL_)
        return true;
    const auto data = services_.fileSystem.read(bookmarkFile());
    if (!data)
        return false;
    const auto resolved = services_.bookmarks.resolve(BookmarkData(data->begin(), data->end()));
    // A bookmark that resolves to any path other than the expected preference file is refused
    // before access to it is started.
    if (!resolved || standardized(resolved->url) != standardized(preferenceFile()))
        return false;
    if (!services_.bookmarks.startAccessing(resolved->url))
        return false;
    // Recorded only once access has really started, so whatever is later stopped was started
    // before.
    accessURL_ = resolved->url;
    if (resolved->stale) {
        if (const auto fresh = services_.bookmarks.create(resolved->url)) {
            // Access is open either way; a stale bookmark that cannot be refreshed is simply
            // refreshed again at the next start.
            [[maybe_unused]] const bool refreshed = services_.fileSystem.writeAtomically(bookmarkFile(), bytesOf(*fresh));
        }
    }
    return true;
}

bool NativeVisibility::hasAccess()
{
    // More than a query: it may start access and rewrite a stale bookmark on the way.
    return openAccess();
}

bool NativeVisibility::grantNotSaved() const
{
    // Holds until a later apply, successful request or screen check overwrites `problem_`.
    return problem_ == VisibilityProblem::grantNotSaved;
}

std::optional<std::string> NativeVisibility::problem() const
{
    switch (problem_) {
    case VisibilityProblem::none:
        return std::nullopt;
    case VisibilityProblem::unavailable:
        return "当前系统不支持收纳";
    case VisibilityProblem::noAccess:
        return "点击“启用收纳…”完成一次授权，保留专注模式等系统图标";
    case VisibilityProblem::unreadable:
        return "无法读取菜单栏开关，请重新授权";
    case VisibilityProblem::journal:
    case VisibilityProblem::damagedValue:
        return "菜单栏配置读取或保存失败，已保留恢复记录";
    case VisibilityProblem::notSaved:
        return "系统未能保存菜单栏开关，请重新授权";
    case VisibilityProblem::unregistered:
        return "部分应用尚未被系统登记，暂时保留显示；稍后自动重试";
    case VisibilityProblem::grantNotSaved:
        return "未能保存收纳授权，请重试";
    case VisibilityProblem::stillShown: {
        std::string joined;
        // The separator goes before every name but the first: "A" and "B" give "A、B". The set
        // keeps the names sorted and free of duplicates.
        for (const std::string& name : stillShownNames_)
            joined += (joined.empty() ? "" : "、") + name;
        return "暂未收纳：" + joined + "；图标保留在菜单栏";
    }
    }
    return std::nullopt;
}

bool NativeVisibility::requestAccess()
{
    // A saved grant that still works ends the request here, without showing the panel and without
    // touching `problem_`.
    if (openAccess())
        return true;

    services_.workspace.activateSelf();
    OpenPanelRequest request;
    request.title = "启用收纳并保留系统图标";
    request.message = "请选择已定位的菜单栏配置文件。理栏宝只调整第三方应用的显示开关；专注模式等系统图标保持正常。退出时恢复原来的开关。";
    request.prompt = "允许并启用";
    request.canChooseFiles = true;
    request.canChooseDirectories = false;
    request.allowsMultipleSelection = false;
    request.directory = preferenceFile().parent_path();
    request.nameFieldValue = preferenceFile().filename().string();
    const auto chosen = services_.dialogs.runOpenPanel(request);
    // The panel can return a different file from the one suggested, so the path is compared before
    // access starts. A cancelled or wrong choice leaves `problem_` as it was.
    if (!chosen || standardized(*chosen) != standardized(preferenceFile()) || !services_.bookmarks.startAccessing(*chosen))
        return false;

    const auto bookmark = services_.bookmarks.create(*chosen);
    // The order matters: the folder has to exist before the bookmark can be written into it.
    if (!bookmark || !services_.fileSystem.createFolders(folder_)
        || !services_.fileSystem.writeAtomically(bookmarkFile(), bytesOf(*bookmark))) {
        // Access was started on the chosen file but is not yet in `accessURL_`, so the destructor
        // would not stop it. A grant that cannot be saved is therefore given up at once, not kept
        // for this session.
        services_.bookmarks.stopAccessing(*chosen);
        problem_ = VisibilityProblem::grantNotSaved;
        return false;
    }
    if (accessURL_)
        services_.bookmarks.stopAccessing(*accessURL_);
    accessURL_ = *chosen;
    problem_ = VisibilityProblem::none;
    return true;
}

std::optional<std::set<std::string>> NativeVisibility::readJournal(bool& exists)
{
    // Assume a file is there, so that a refused read still reports one; the missing case and the
    // set-aside path correct this.
    exists = true;
    const auto read = services_.fileSystem.readWithin(journalFile(), recovery_journal::maximumBytes);
    if (const auto* failure = std::get_if<ReadFailure>(&read)) {
        switch (*failure) {
        case ReadFailure::missing:
            // A missing journal is an ordinary empty one, not a failure: the empty set lets an
            // apply go on, while an absent result would stop it.
            exists = false;
            return std::set<std::string>{};
        case ReadFailure::refused:
            // Its content is unknown, not empty: every switch it may name stays recorded until a
            // later attempt reads it.
            return std::nullopt;
        case ReadFailure::unusable:
            // With no text to salvage from, a successful move leaves an empty owned set and
            // `exists` false.
            return setJournalAside(std::nullopt, exists);
        }
    }
    const std::string& text = std::get<std::string>(read);
    if (auto owned = recovery_journal::decode(text))
        return owned;
    return setJournalAside(text, exists);
}

std::optional<std::set<std::string>> NativeVisibility::setJournalAside(const std::optional<std::string>& text, bool& exists)
{
    // Whatever still reads as an identifier this program may switch is carried over: dropping
    // one would leave its switch off for good, keeping a stray one costs a harmless entry.
    std::set<std::string> legible;
    if (text)
        for (const std::string& bundle : recovery_journal::legibleIdentifiers(*text))
            if (canManage(bundle))
                legible.insert(bundle);

    // Looks for the first free name: the plain one, then "-2", "-3" and so on, so a journal set
    // aside earlier is not overwritten.
    std::filesystem::path aside = folder_ / "visibility-recovery.rejected.json";
    for (int n = 2; services_.fileSystem.exists(aside); ++n)
        aside = folder_ / ("visibility-recovery.rejected-" + std::to_string(n) + ".json");
    // The move must come before the write below, because the new journal takes the same path and
    // would replace the unreadable file.
    if (!services_.fileSystem.moveAside(journalFile(), aside))
        return std::nullopt;
    if (!legible.empty() && !writeJournal(legible)) {
        // Put it back: the unreadable file still holds what the new journal could not.
        if (!services_.fileSystem.moveAside(aside, journalFile()))
            setAsideJournal_ = aside;
        return std::nullopt;
    }
    setAsideJournal_ = aside;
    // With no legible identifier no new journal was written, so `exists` has to say that none is
    // there. The caller uses this to decide whether the file needs writing.
    exists = !legible.empty();
    return legible;
}

bool NativeVisibility::writeJournal(const std::set<std::string>& bundles)
{
    return services_.fileSystem.createFolders(folder_)
        && services_.fileSystem.writeAtomically(journalFile(), recovery_journal::encode(bundles));
}

ApplyOutcome NativeVisibility::unswitchable(const std::set<std::string>& requested, VisibilityProblem problem)
{
    // A request with bundles fails without the journal being read. For an empty one the journal
    // decides: an empty set succeeds even though `problem` stays set, {A} fails because A cannot
    // be switched back on, and an unreadable journal fails with `dataFolderFailed`.
    ApplyOutcome outcome{false, problem, false, std::nullopt};
    if (requested.empty()) {
        bool exists = false;
        const auto owned = readJournal(exists);
        outcome.dataFolderFailed = !owned;
        outcome.succeeded = owned && owned->empty();
    }
    return outcome;
}

std::optional<PreferenceData> NativeVisibility::copyStoredValue()
{
    const auto value = services_.preferences.copyAppValueWithContainer(preferenceKey, preferenceDomain, containerPath());
    if (!value)
        return std::nullopt;
    // A stored value of any type but raw data is treated like a missing one, because the planner
    // takes bytes.
    if (const auto* data = std::get_if<PreferenceData>(&*value))
        return *data;
    return std::nullopt;
}

bool NativeVisibility::publish(const PreferenceData& data)
{
    if (!appPreferences_) {
        if (!services_.preferences.suiteAnswersSetContainer())
            return false;
        auto suite = services_.preferences.makeSuite(preferenceDomain);
        if (!suite || !suite->setContainer(containerFolder()))
            return false;
        // The suite is kept for later writes only after it has accepted its container; a failed
        // setup leaves the member empty, so the next publish tries again.
        appPreferences_ = std::move(suite);
    }
    appPreferences_->setValue(preferenceKey, data);
    return appPreferences_->synchronize();
}

std::map<std::string, std::string> NativeVisibility::liveExecutables(const std::vector<RunningApplication>& running)
{
    // Each path is standardized once; only the running applications' paths are kept.
    std::unordered_map<std::string, std::optional<std::string>> urls;
    std::map<std::string, std::string> executables;
    for (const RunningApplication& app : running) {
        if (!app.bundleIdentifier || !app.executableURL)
            continue;
        const std::string& path = app.executableURL->native();
        const auto [url, added] = urls.try_emplace(path);
        if (added) {
            const auto known = fileURLs_.find(path);
            url->second = known != fileURLs_.end() ? std::move(known->second) : standardizedFileURL(path);
        }
        if (url->second)
            executables[*app.bundleIdentifier] = *url->second;
    }
    fileURLs_ = std::move(urls);
    return executables;
}

bool NativeVisibility::apply(const std::set<std::string>& requested, const std::vector<RunningApplication>& running)
{
    const ApplyOutcome outcome = attempt(requested, running);
    problem_ = outcome.problem;
    dataFolderFailed_ = outcome.dataFolderFailed;
    if (outcome.hidden)
        hiddenBundles_ = *outcome.hidden;
    return outcome.succeeded;
}

ApplyOutcome NativeVisibility::attempt(const std::set<std::string>& requested, const std::vector<RunningApplication>& running)
{
    if (!isAvailable())
        return unswitchable(requested, VisibilityProblem::unavailable);
    if (!openAccess())
        return unswitchable(requested, VisibilityProblem::noAccess);

    const ApplyOutcome journalFailed{false, VisibilityProblem::journal, true, std::nullopt};
    bool journalExists = false;
    const auto owned = readJournal(journalExists);
    if (!owned)
        return journalFailed;

    services_.preferences.appSynchronizeWithContainer(preferenceDomain, containerPath());
    const auto stored = copyStoredValue();
    if (!stored)  // with nothing to restore, quitting may go on
        return {requested.empty() && owned->empty(), VisibilityProblem::unreadable, false, std::nullopt};

    const auto executables = liveExecutables(running);
    const auto manageable = [this](std::string_view bundle) { return canManage(bundle); };
    // The bytes this program wrote last, when they still stand, need no decoding: their value is
    // kept. Anything else — another writer, a damaged value — is decoded and checked. The kept
    // value is planned in place, and kept again below only for the bytes that then stand.
    PlistValue planned;
    const bool asKept = written_ && written_->data == *stored;
    auto made = asKept ? MenuBarSwitchPlan::make(std::move(written_->value), requested, *owned, executables, manageable, &planned)
                       : MenuBarSwitchPlan::make(*stored, requested, *owned, executables, manageable, &planned);
    if (asKept)
        written_.reset();
    auto* plan = std::get_if<MenuBarSwitchPlan>(&made);
    if (!plan) {
        // A value that does not read as a tracked-application list (damaged, or built to cost
        // gigabytes) cannot be read, like a missing one; with nothing to hide and nothing owned
        // there is nothing to restore either, so it must not stand in the way of quitting.
        const PlistError& error = std::get<PlistError>(made);
        const bool unreadable = error.domain == plistErrorDomain || error.domain == MenuBarSwitchPlan::errorDomain;
        return {unreadable && requested.empty() && owned->empty(),
                unreadable ? VisibilityProblem::unreadable : VisibilityProblem::damagedValue, false, std::nullopt};
    }

    // Nothing to hide, nothing owned and nothing to change: there is nothing to write, and a
    // full or read-only disk must not stand in the way (of quitting, above all).
    if (requested.empty() && owned->empty() && !plan->changed) {
        written_ = Written{*stored, std::move(planned)};  // unchanged by the plan: the stored value
        return {true, VisibilityProblem::none, false, std::set<std::string>{}};
    }

    const bool requestedShowing =
        std::any_of(requested.begin(), requested.end(), [&](const std::string& bundle) { return unconcealedBundles_.contains(bundle); });
    const bool skipWrite = !plan->changed && publishedTargets_ == requested && !requestedShowing;
    // What the journal file holds; a journal whose content would not change is not rewritten.
    std::optional<std::set<std::string>> onDisk = journalExists ? owned : std::nullopt;
    if (!skipWrite) {
        if (onDisk != plan->journalBeforeWrite) {
            if (!writeJournal(plan->journalBeforeWrite))
                return journalFailed;
            onDisk = plan->journalBeforeWrite;
        }
        reached(Step::journalBeforeWritten);

        bool confirmed = publish(plan->data);
        if (confirmed) {
            reached(Step::published);
            services_.preferences.appSynchronizeWithContainer(preferenceDomain, containerPath());
            const auto written = copyStoredValue();
            confirmed = false;
            if (written) {
                // Owned = both journals: a bundle the plan switched back on is confirmed only
                // when its switch reads back as on, not merely because it left the journal.
                std::set<std::string> confirming = plan->journalBeforeWrite;
                confirming.insert(plan->journalAfterWrite.begin(), plan->journalAfterWrite.end());
                // Read back as written, the planned value is what the system holds; planned
                // again in place, it stays as it is when nothing would change.
                const bool asWritten = *written == plan->data;
                const auto again = asWritten
                    ? MenuBarSwitchPlan::wouldChangeInPlace(planned, requested, confirming, executables, manageable)
                    : MenuBarSwitchPlan::wouldChange(*written, requested, confirming, executables, manageable);
                confirmed = std::holds_alternative<bool>(again) && !std::get<bool>(again);
                if (confirmed && asWritten)
                    written_ = Written{plan->data, std::move(planned)};
            }
        }
        if (!confirmed) {
            written_.reset();
            return {false, VisibilityProblem::notSaved, false, std::nullopt};
        }
        publishedTargets_ = requested;
        reached(Step::confirmed);
    } else {
        written_ = Written{*stored, std::move(planned)};  // nothing changed: the stored value
    }

    // The value now stands as planned. An entry without a switch in it governs nothing (its
    // registration is gone, or no system switch could ever carry it) and would otherwise stay
    // for good, refusing every quit without access.
    // What is hidden is what the value says, whether or not the journal can follow.
    ApplyOutcome outcome{true, VisibilityProblem::none, false, plan->handled};
    std::set<std::string> journalAfterWrite;
    for (const std::string& bundle : plan->journalAfterWrite)
        if (plan->listed.contains(bundle))
            journalAfterWrite.insert(bundle);
    if (onDisk != journalAfterWrite) {
        if (!writeJournal(journalAfterWrite)) {
            // A restore has done its work once the value stands: every owned switch is on, and
            // the journal left behind only names switches that are on already, which the next
            // start drops. Refusing to quit over it would help nobody.
            outcome.succeeded = requested.empty();
            outcome.problem = VisibilityProblem::journal;
            outcome.dataFolderFailed = true;
            return outcome;
        }
        reached(Step::journalAfterWritten);
    }

    if (!std::includes(plan->handled.begin(), plan->handled.end(), requested.begin(), requested.end())) {
        outcome.succeeded = false;
        outcome.problem = VisibilityProblem::unregistered;
    }
    return outcome;
}

std::map<std::string, int> NativeVisibility::fingerprint(const std::set<std::string>& targets,
                                                         const std::vector<RunningApplication>& running)
{
    std::map<std::string, int> processes;
    for (const RunningApplication& app : running)
        if (app.bundleIdentifier && (targets.contains(*app.bundleIdentifier) || *app.bundleIdentifier == menuBarAgent))
            processes[*app.bundleIdentifier + "|" + std::to_string(app.pid)] = app.pid;
    return processes;
}

void NativeVisibility::setHiddenBundles(const std::set<std::string>& bundles, std::function<void(bool)> completion)
{
    setHiddenBundles(bundles, services_.workspace.runningApplications(), std::move(completion));
}

void NativeVisibility::setHiddenBundles(const std::set<std::string>& bundles, const std::vector<RunningApplication>& runningApplications,
                                        std::function<void(bool)> completion)
{
    const auto complete = [&completion](bool ok) {
        if (completion)
            completion(ok);
    };

    std::set<std::string> running;
    for (const RunningApplication& app : runningApplications)
        if (app.bundleIdentifier)
            running.insert(*app.bundleIdentifier);
    std::set<std::string> targets;
    for (const std::string& bundle : bundles)
        if (canManage(bundle) && running.contains(bundle))
            targets.insert(bundle);

    const auto processes = fingerprint(targets, runningApplications);
    const double now = services_.dispatch.uptime();
    if (confirmedTargets_ == targets && confirmedProcesses_ == processes && now - confirmedAt_ < confirmationLifetime
        && problem_ == VisibilityProblem::none && unconcealedBundles_.empty()) {
        complete(true);
        return;
    }

    confirmedTargets_.reset();
    const std::int64_t requestGeneration = ++generation_;
    const bool ok = apply(targets, runningApplications);
    unconcealedBundles_ = intersection(unconcealedBundles_, targets);

    if (targets.empty()) {
        if (ok) {
            confirmedTargets_ = targets;
            confirmedProcesses_ = processes;
            confirmedAt_ = now;
        }
        complete(ok);
        return;
    }

    Dispatch& dispatch = services_.dispatch;
    const Scanner::Services scanning{services_.accessibility, services_.workspace, services_.systemInfo};
    const Liveness::Watch life = life_.watch();
    // `this` is only read back on the main thread, once `life` says it is still there.
    dispatch.after(verificationDelay, [=, this, &dispatch, completion = std::move(completion)]() mutable {
        dispatch.background(QueuePriority::utility, [=, this, &dispatch, completion = std::move(completion)]() mutable {
            std::set<std::string> stillShown;
            for (const BarItemPtr& item : Scanner::scan(scanning, std::nullopt, targets))
                if (Scanner::isPhysicallyVisible(scanning.accessibility, *item))
                    stillShown.insert(item->bundleID);
            for (const std::string& bundle : intersection(targets, Scanner::hostedBundles(scanning)))
                stillShown.insert(bundle);

            dispatch.async([=, this, completion = std::move(completion)] {
                const auto finish = [&](bool result) {
                    if (completion)
                        completion(result);
                };
                NativeVisibility* self = life.alive() ? this : nullptr;
                if (!self || self->generation_ != requestGeneration) {
                    finish(false);
                    return;
                }
                self->unconcealedBundles_ = stillShown;
                if (ok && stillShown.empty()) {
                    self->confirmedTargets_ = targets;
                    self->confirmedProcesses_ = processes;
                    self->confirmedAt_ = self->services_.dispatch.uptime();
                }
                // When the apply itself failed, its own problem is the cause to show.
                if (ok && !stillShown.empty()) {
                    std::set<std::string> names;
                    for (const RunningApplication& app : self->services_.workspace.runningApplications())
                        if (app.bundleIdentifier && stillShown.contains(*app.bundleIdentifier))
                            names.insert(app.localizedName.value_or(*app.bundleIdentifier));
                    self->problem_ = VisibilityProblem::stillShown;
                    self->stillShownNames_ = std::move(names);
                }
                finish(ok && stillShown.empty());
            });
        });
    });
}

bool NativeVisibility::restoreAtLaunch()
{
    // Nothing from this run is needed: the journal left on disk names the switches an earlier run
    // turned off.
    return release();
}

bool NativeVisibility::release()
{
    invalidateValidation();
    return apply({}, services_.workspace.runningApplications());
}

void NativeVisibility::invalidateValidation()
{
    // Raising the number makes pending checks outdated; clearing the targets makes the next
    // request run in full.
    ++generation_;
    confirmedTargets_.reset();
}

}  // namespace lilanbao
