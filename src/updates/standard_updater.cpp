/*
 * Runs one update cycle at a time: check() fetches the feed in the background, feedArrived()
 * judges it, and the person's answer leads through download() and downloadEnded() to install().
 * Background jobs work on copies and hand their results back through MainQueue, so the updater's
 * own state is used on the main queue. busy_ marks an open cycle; finish() clears it and tells the
 * delegate, except when the program quits to install. start() must succeed before a check can run.
 * state_ is the in-memory copy of the state file, which is not written while it is unreadable.
 */
#include "updates/standard_updater.h"

#include "updates/base64.h"
#include "updates/signature_sizes.h"
#include "updates/version_order.h"

#include <algorithm>

namespace lilanbao::updates {

// The token observe() returns: destroying it removes that one callback. Several observers can
// share a property in the multimap, so the id is what tells their entries apart.
class StandardUpdater::PropertyObservation final : public Observation {
public:
    PropertyObservation(StandardUpdater& updater, Liveness::Watch life, UpdaterProperty property, int id)
        : updater_(updater)
        , life_(std::move(life))
        , property_(property)
        , id_(id)
    {
    }
    ~PropertyObservation() override
    {
        // A token may outlive the updater, and updater_ would then dangle, so life_ is asked
        // before anything else is touched.
        if (!life_.alive())
            return;
        auto [first, last] = updater_.observers_.equal_range(property_);
        for (auto it = first; it != last; ++it)
            if (it->second.first == id_) {
                // Erasing invalidates `it`, so the loop has to end here; ids are unique, so there
                // is no second match to look for.
                updater_.observers_.erase(it);
                break;
            }
    }

private:
    StandardUpdater& updater_;
    Liveness::Watch life_;
    UpdaterProperty property_;
    int id_;
};

namespace {

// Every address the updater fetches must be https, whatever the feed says.
bool isHttps(const std::string& url)
{
    return url.rfind("https://", 0) == 0;
}

// Appends the pairs as a query: {a, 1} and {b, 2} add "?a=1&b=2", and an empty list leaves the
// address alone. Names and values go in as given, and `url` must not already have a query.
std::string withParameters(std::string url, const std::vector<std::pair<std::string, std::string>>& parameters)
{
    for (std::size_t i = 0; i < parameters.size(); ++i)
        url += (i ? "&" : "?") + parameters[i].first + "=" + parameters[i].second;
    return url;
}

// Why an install did not happen, in the person's words.
std::string whyNotInstalled(InstallFailure failure)
{
    // The texts have no closing full stop, because the callers that build a sentence around them
    // add "。" themselves.
    switch (failure) {
    case InstallFailure::notSetAside:
        return "无法在理栏宝所在的文件夹中放入新版本";
    case InstallFailure::notSwapped:
        return "理栏宝所在的磁盘不支持替换正在使用的应用，请把理栏宝移到“应用程序”文件夹后再更新";
    case InstallFailure::couldNotStart:
        return "新版本无法打开，已换回当前版本";
    case InstallFailure::didNotStart:
        return "新版本未能正常启动，已换回当前版本";
    case InstallFailure::notPutBack:
        return "新版本未能正常启动";
    }
    // Reached only when the value matches none of the cases above.
    return "安装没有完成";
}

}  // namespace

// Only stores what it is given; nothing is read, checked or scheduled until start(). The four
// references must outlive the updater.
StandardUpdater::StandardUpdater(UpdaterDelegate& delegate, UserDriver& driver, Dispatch& dispatch, FileSystem& files, UpdaterSetup setup)
    : delegate_(delegate)
    , driver_(driver)
    , dispatch_(dispatch)
    , files_(files)
    , setup_(std::move(setup))
{
}

// Running jobs hold their own share of this flag, so they can still read it after the updater is
// destroyed.
StandardUpdater::~StandardUpdater()
{
    *gone_ = true;
}

StandardUpdater::MainQueue::MainQueue(Dispatch& dispatch, Liveness::Watch life)
    : dispatch_(&dispatch)
    , life_(std::move(life))
{
}

void StandardUpdater::MainQueue::post(std::function<void()> work) const
{
    // The watch is tested when the work runs, not when it is posted, so work queued before the
    // updater's end is dropped if it comes up afterwards.
    dispatch_->async([life = life_, work = std::move(work)] {
        if (life.alive())
            work();
    });
}

// Checks that updating is possible at all, then loads the saved state and arms the timer. A
// refusal leaves started_ false, so start() can be called again; after a success, further calls
// just return true.
bool StandardUpdater::start(std::string* error)
{
    if (started_)
        return true;
    const auto refuse = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    if (!setup_.work)
        return refuse("nothing to do the network work with");
    if (auto problem = setup_.work->problem())
        return refuse(std::move(*problem));
    if (!setup_.installer)
        return refuse("the program does not run from a bundle, so it cannot be replaced");
    if (setup_.publicKey.size() != publicKeyBytes)
        return refuse("no public key to verify updates with");
    if (setup_.installedVersion.empty())
        return refuse("the bundle has no version");
    if (!files_.canWriteInto(setup_.installer->bundle().parent_path()))
        return refuse("the folder holding the bundle cannot be written");
    // An unreadable file does not fail the start: the updater runs paused, and a later check by
    // the person tries the file again.
    if (const auto state = readUpdateState(files_, setup_.stateFile))
        state_ = *state;
    else
        stateUnreadable_ = true;
    // A staged bundle left by a quit that never came is stale.
    setup_.installer->discardStaged();
    // Has to be set before scheduleAutomaticCheck(), which does nothing while started_ is false.
    started_ = true;
    tellFailedInstall();
    scheduleAutomaticCheck();
    return true;
}

void StandardUpdater::tellFailedInstall()
{
    auto& failed = state_.failedInstall;
    if (!failed)
        return;
    // That version or a newer one is running now, so the record is obsolete: with a failed 120, an
    // installed 120 or 121 clears it and 119 goes on to the message.
    if (compareVersions(setup_.installedVersion, failed->version) >= 0) {
        failed.reset();
        saveState();
        return;
    }
    if (failed->told)
        return;
    // Saved before the message is shown, so a program that ends in between does not repeat it at
    // every start. The record itself stays, for feedArrived() to mention when the same version is
    // offered again.
    failed->told = true;
    saveState();
    // Once the program that starts has its windows: told like an update that failed now.
    const std::string why = whyNotInstalled(failed->reason);
    const std::string message = "理栏宝 " + failed->shortVersion + " 未能安装：" + why + "。";
    mainQueue().post([this, why, message] {
        driver_.showUpdateError(message);
        delegate_.didFinishUpdateCycle(UpdateError{errors::installationFailed, why, "the last install did not happen"});
    });
}

// Stays true while the state file is unreadable, because a check is what reads that file again.
bool StandardUpdater::canCheckForUpdates() const
{
    return started_ && !busy_;
}

bool StandardUpdater::automaticallyChecksForUpdates() const
{
    return started_ && !stateUnreadable_ && state_.automaticallyChecks;
}

void StandardUpdater::setAutomaticallyChecksForUpdates(bool checks)
{
    if (!started_ || stateUnreadable_ || state_.automaticallyChecks == checks)
        return;
    // Kept whole so that a failed save can be undone in memory.
    const UpdateState before = state_;
    state_.automaticallyChecks = checks;
    if (!writeUpdateState(files_, setup_.stateFile, state_))
        state_ = before;  // the switch shows what is saved, so a failed save flips it back
    scheduleAutomaticCheck();
    // Also sent after a failed save, so that observers read the value again and see it unchanged.
    changed(UpdaterProperty::automaticallyChecksForUpdates);
}

std::optional<double> StandardUpdater::lastUpdateCheckDate() const
{
    return started_ ? state_.lastCheck : std::nullopt;
}

std::optional<std::string> StandardUpdater::whyPaused() const
{
    return started_ && stateUnreadable_ ? std::optional<std::string>(unreadableStateText) : std::nullopt;
}

ObservationToken StandardUpdater::observe(UpdaterProperty property, std::function<void()> onChange)
{
    const int id = nextObserver_++;
    observers_.emplace(property, std::make_pair(id, std::move(onChange)));
    return std::make_unique<PropertyObservation>(*this, life_.watch(), property, id);
}

void StandardUpdater::changed(UpdaterProperty property)
{
    // The callbacks are copied out first, since one of them may add or drop an observation and so
    // change the map during the walk. A callback dropped by an earlier one in the same round still
    // runs once.
    std::vector<std::function<void()>> callbacks;
    auto [first, last] = observers_.equal_range(property);
    for (auto it = first; it != last; ++it)
        callbacks.push_back(it->second.second);
    for (const auto& callback : callbacks)
        callback();
}

void StandardUpdater::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    changed(UpdaterProperty::canCheckForUpdates);
}

void StandardUpdater::saveState()
{
    if (stateUnreadable_)
        return;
    // Losing the last check date or a skipped version costs one extra check; nothing else.
    [[maybe_unused]] const bool saved = writeUpdateState(files_, setup_.stateFile, state_);
}

bool StandardUpdater::readStateAgain()
{
    const auto state = readUpdateState(files_, setup_.stateFile);
    if (!state)
        return false;
    state_ = *state;
    stateUnreadable_ = false;
    scheduleAutomaticCheck();
    // While the file was unreadable the setting was reported as off, so its visible value may
    // change now.
    changed(UpdaterProperty::automaticallyChecksForUpdates);
    return true;
}

void StandardUpdater::scheduleAutomaticCheck()
{
    // Dropping the earlier timer first keeps at most one pending, and leaves none when checks are
    // switched off.
    scheduledCheck_.reset();
    if (!started_ || stateUnreadable_ || !state_.automaticallyChecks)
        return;
    const double now = dispatch_.wallClock();
    // A first check a minute after start; afterwards a day after the last one.
    const double due = state_.lastCheck ? *state_.lastCheck + checkInterval : now + 60;
    // With the last check 5 hours ago the delay is 19 hours. After 30 hours the check is overdue
    // by 6, and the lower bound makes it 60 seconds. A last check dated in the future, after the
    // clock was set back, waits a day at most.
    const double delay = std::clamp(due - now, 60.0, checkInterval);
    const Liveness::Watch life = life_.watch();
    scheduledCheck_ = dispatch_.once(delay, delay / 10, [this, life] {
        if (!life.alive())
            return;
        scheduledCheck_.reset();
        // A cycle is still open, perhaps with a prompt nobody has answered, so this turn is given
        // up and a new one armed.
        if (busy_) {
            scheduleAutomaticCheck();
            return;
        }
        check(false);
        // check() arms the next timer itself once it gets under way. If the delegate refused, it
        // returned earlier, and without this line automatic checks would stop until something else
        // armed them.
        if (!scheduledCheck_)
            scheduleAutomaticCheck();
    });
}

void StandardUpdater::checkForUpdates()
{
    check(true);
}

void StandardUpdater::check(bool userInitiated)
{
    if (!canCheckForUpdates())
        return;
    // A refusal here comes before the cycle opens: the last check date stays as it was and the
    // delegate gets no end-of-cycle call.
    if (const auto refusal = delegate_.mayPerformUpdateCheck()) {
        if (userInitiated)
            driver_.showUpdateError(refusal->description);
        return;
    }
    if (stateUnreadable_ && !readStateAgain()) {
        if (userInitiated)
            driver_.showUpdateError(unreadableStateText);
        finish(UpdateError{errors::updatesPaused, unreadableStateText, "the state file cannot be read"});
        return;
    }
    const auto feed = delegate_.feedURL();
    // Remembered for the later steps, which run in callbacks; fail() and feedArrived() use it to
    // decide what to show.
    userInitiated_ = userInitiated;
    setBusy(true);
    // Recorded before the fetch, so a check that fails counts too and the next scheduled one is a
    // day away.
    state_.lastCheck = dispatch_.wallClock();
    saveState();
    changed(UpdaterProperty::lastUpdateCheckDate);
    scheduleAutomaticCheck();
    // Tested only after the cycle is open, so that a bad address ends through fail() and finish()
    // like other failures.
    if (!feed || !isHttps(*feed)) {
        fail(errors::feedFailed, "更新地址无效。", "no https feed address");
        return;
    }
    const std::string url = withParameters(*feed, delegate_.feedParameters());
    // A check the person asks for ignores the skipped version, so it can be offered again.
    const std::optional<std::string> skipped = userInitiated ? std::nullopt : state_.skippedVersion;
    // `this` is only read on the main queue, once the queue has seen that the updater lives.
    auto deliver = [this, toMain = mainQueue()](FeedOutcome outcome) {
        toMain.post([this, outcome = std::move(outcome)] { feedArrived(outcome); });
    };
    const FeedCheck request{url, setup_.publicKey, setup_.installedVersion, setup_.systemVersion, skipped};
    // The job captures copies and shared pointers only. `gone` lets the fetch end early when the
    // updater is destroyed.
    dispatch_.background(QueuePriority::utility, [work = setup_.work, request, deliver, gone = gone_] {
        deliver(work->checkFeed(request, [gone] { return gone->load(); }));
    });
}

void StandardUpdater::feedArrived(const FeedOutcome& outcome)
{
    constexpr const char* refusedFeed = "更新列表未通过签名校验，已忽略。";
    // No choice means the check itself failed; a choice without an update, handled further down,
    // means the feed was accepted but offers nothing to install.
    if (!outcome.choice) {
        if (outcome.errorCode == errors::helperFailed)
            fail(outcome.errorCode, helperStoppedCheckingText, outcome.detail, true);
        else
            fail(outcome.errorCode, outcome.errorCode == errors::feedFailed ? "无法连接更新服务器，请检查网络后重试。" : refusedFeed,
                 outcome.detail);
        return;
    }
    // A correctly signed feed can still be an old one served again to hide a newer release: a
    // feed published before the newest one accepted so far (an undated feed counts as the oldest)
    // is refused.
    const auto& newest = state_.newestFeedPublished;
    // With 1000 remembered, a feed dated 999 or undated is refused, while 1000 passes, so the same
    // feed can be read again and again.
    if (newest && (!outcome.published || *outcome.published < *newest)) {
        fail(errors::feedRejected, refusedFeed, "the feed was published before one accepted earlier");
        return;
    }
    // Must come before the date is remembered below. With the clock at 1,000,000 the limit is
    // 1,086,400: a feed dated 1,086,400 passes, one dated 1,086,401 does not.
    if (outcome.published && static_cast<double>(*outcome.published) > dispatch_.wallClock() + publicationAllowance) {
        fail(errors::feedRejected, "更新列表的发布时间比这台 Mac 的时间晚一天以上，已忽略。请检查日期与时间设置。",
             "the feed was published more than a day ahead of this Mac's clock");
        return;
    }
    // Written only when the date is new, which saves a disk write on a repeated feed.
    if (outcome.published && outcome.published != newest) {
        state_.newestFeedPublished = outcome.published;
        saveState();
    }
    if (!outcome.choice->update) {
        delegate_.didNotFindUpdate(outcome.choice->reason);
        if (userInitiated_)
            driver_.showUpToDate(outcome.choice->reason);
        // Finding nothing also reaches the delegate as an error value, with its own code and an
        // empty message.
        finish(UpdateError{errors::noUpdateFound, "", "no update found"});
        return;
    }
    const AppcastItem item = *outcome.choice->update;
    delegate_.didFindValidUpdate(item);
    // The same version offered again comes with why it did not install before.
    std::optional<std::string> lastAttempt;
    if (state_.failedInstall && state_.failedInstall->version == item.version)
        lastAttempt = "上次安装未成功：" + whyNotInstalled(state_.failedInstall->reason) + "。";
    const Liveness::Watch life = life_.watch();
    // The cycle stays busy until the answer comes. That can take any length of time, so the
    // callback checks that the updater still lives.
    driver_.showUpdateFound(item, lastAttempt, [this, life, item](UpdateAnswer answer) {
        if (life.alive())
            answered(item, answer);
    });
}

void StandardUpdater::answered(const AppcastItem& item, UpdateAnswer answer)
{
    switch (answer) {
    case UpdateAnswer::skipThisVersion:
        state_.skippedVersion = item.version;
        saveState();
        finish(std::nullopt);
        return;
    // Nothing is saved, so a later check can offer this version again.
    case UpdateAnswer::remindLater:
        finish(std::nullopt);
        return;
    case UpdateAnswer::install:
        download(item);
        return;
    }
}

void StandardUpdater::download(const AppcastItem& item)
{
    if (!isHttps(item.archiveURL)) {
        fail(errors::archiveRejected, "更新的下载地址不安全，已拒绝。", "the enclosure is not https");
        return;
    }
    // Tests only that the text decodes; the result is dropped. It spares a download whose
    // signature could not be used anyway.
    if (!decodeBase64(item.archiveSignature)) {
        fail(errors::archiveRejected, "更新没有有效的签名，已拒绝。", "the enclosure's signature is not Base64");
        return;
    }
    // Shared and atomic because the driver's cancel callback sets it while the background job
    // reads it, and either may outlast the other.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    driver_.showDownloadStarted(item, [cancel] { *cancel = true; });
    // As for the feed: the job reads nothing of this updater; `this` is read on the main queue.
    const MainQueue toMain = mainQueue();
    auto report = [this, toMain](std::uint64_t received, std::uint64_t expected) {
        toMain.post([this, received, expected] { driver_.showDownloadProgress(received, expected); });
    };
    auto verifying = [this, toMain] { toMain.post([this] { driver_.showVerifying(); }); };
    auto deliver = [this, toMain, item, cancel](DownloadOutcome outcome) {
        // The flag is read when this runs on the main queue, so a cancel pressed after the
        // transfer ended but before this point still counts.
        toMain.post([this, item, cancel, outcome = std::move(outcome)] { downloadEnded(item, outcome, *cancel); });
    };
    dispatch_.background(QueuePriority::userInitiated,
                         [work = setup_.work, request = ArchiveDownload{item, setup_.publicKey, setup_.installer->bundle()}, cancel, report,
                          verifying, deliver, gone = gone_] {
                             DownloadEvents events;
                             events.progress = report;
                             events.verifying = verifying;
                             // Polled by the job: either the person's cancel or the updater's end
                             // stops the transfer. The references point into this job's own
                             // captures, so they hold for as long as download() runs.
                             events.cancelled = [&] { return *cancel || *gone; };
                             deliver(work->download(request, events));
                         });
}

void StandardUpdater::downloadEnded(const AppcastItem& item, const DownloadOutcome& outcome, bool cancelled)
{
    // Comes before the look at the result, so a cancelled download is discarded even if it was
    // fully staged.
    if (outcome.cancelled || cancelled) {
        setup_.installer->discardStaged();
        driver_.dismiss();
        finish(UpdateError{errors::installationCanceled, "", "the user cancelled the download"});
        return;
    }
    if (!outcome.staged) {
        // What a helper that stopped may have left half staged goes too.
        if (outcome.errorCode == errors::helperFailed)
            setup_.installer->discardStaged();
        fail(outcome.errorCode,
             outcome.errorCode == errors::downloadFailed     ? "下载更新失败，请检查网络后重试。"
                 : outcome.errorCode == errors::helperFailed ? helperStoppedDownloadingText
                                                             : "下载的更新未通过校验，已丢弃，当前版本保持不变。",
             outcome.detail);
        return;
    }
    install(item);
}

void StandardUpdater::install(const AppcastItem& item)
{
    // The delegate is asked only now, with the bundle already staged, so a refusal has to discard
    // it.
    if (const auto refusal = delegate_.mayInstallUpdate()) {
        setup_.installer->discardStaged();
        driver_.showUpdateError(refusal->description);
        finish(UpdateError{errors::installationCanceled, refusal->description});
        return;
    }
    delegate_.willInstallUpdate(item);
    driver_.showInstalling();
    // An empty result means the program is quitting; without a quit function the update is refused
    // with a fixed text. On success finish() is not called, so busy_ stays set and no new check
    // can start during the quit.
    const auto refusal = setup_.quitToInstall ? setup_.quitToInstall() : std::optional<std::string>("理栏宝现在无法退出，更新未安装。");
    if (refusal) {
        // The quit path says why (a sheet, or icons that could not be switched back on); that,
        // not a network failure, is what the person reads.
        setup_.installer->discardStaged();
        fail(errors::installationFailed, *refusal, "the program did not quit");
        return;
    }
    // The program quits now; the bundle is swapped after its icons were switched back on.
}

// Ends the cycle with an error and decides whether the person sees it. In a scheduled cycle
// feedFailed stays silent, while downloadFailed is shown. helperFailed can come from either stage,
// so its code is not enough and feedArrived() passes the flag to keep it quiet.
void StandardUpdater::fail(int code, const std::string& message, const std::string& detail, bool quietWhenScheduled)
{
    // A scheduled check that cannot reach or trust the feed says nothing; the status line tells.
    if (userInitiated_ || (!quietWhenScheduled && code != errors::feedFailed && code != errors::feedRejected))
        driver_.showUpdateError(message);
    finish(UpdateError{code, message, detail});
}

void StandardUpdater::finish(const std::optional<UpdateError>& error)
{
    // Cleared before the delegate is told, so that the delegate already finds canCheckForUpdates()
    // true and may start another check from its callback.
    setBusy(false);
    delegate_.didFinishUpdateCycle(error);
}

}  // namespace lilanbao::updates
