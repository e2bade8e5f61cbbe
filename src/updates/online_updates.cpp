/*
 * Stands between the program and the updater: commands go in through the controller, and the
 * updater's delegate calls come back as one status text followed by a change notice. Until `start`
 * succeeds, the queries about checking and pausing answer false and the commands do nothing. A
 * check sets the checking text, later events replace it, and the end of the cycle settles what
 * remains.
 */
#include "updates/online_updates.h"

#include "updates/information_keys.h"

namespace lilanbao::updates {

// A configuration problem is shown from the beginning, before `start` is called.
OnlineUpdates::OnlineUpdates(Information information, Services services)
    : information_(std::move(information))
    , services_(std::move(services))
    , statusText_(configurationIssue(information_).value_or("尚未检查更新"))
{
}

OnlineUpdates::~OnlineUpdates()
{
    // The observations point into the controller's updater: they go first.
    observations_.clear();
    controller_.reset();
}

void OnlineUpdates::start()
{
    // Does nothing after a successful start; after a failed one `controller_` is still empty, so
    // `start` can be tried again.
    if (controller_)
        return;
    if (const auto issue = configurationIssue(information_)) {
        statusText_ = *issue;
        return;
    }
    std::unique_ptr<UpdaterController> controller = services_.makeController ? services_.makeController(*this) : nullptr;
    std::string error;
    // The controller stays local until its updater runs, so a failed one is destroyed on return
    // and never becomes visible to the other methods.
    if (!controller || !controller->updater().start(&error)) {
        setStatus("更新服务未能启动，请重新打开理栏宝后重试");
        return;
    }
    controller_ = std::move(controller);
    available_ = true;
    Updater& updater = controller_->updater();
    for (const auto property :
         {UpdaterProperty::canCheckForUpdates, UpdaterProperty::automaticallyChecksForUpdates, UpdaterProperty::lastUpdateCheckDate})
        observations_.push_back(updater.observe(property, [this] { notify(); }));
    // A pause outranks the date of the last check, which would otherwise hide the reason.
    if (updater.whyPaused()) {
        statusText_ = pausedText;
        notify();
    } else if (const auto last = updater.lastUpdateCheckDate()) {
        statusText_ = "上次检查：" + (services_.formatDate ? services_.formatDate(*last) : std::to_string(*last));
        notify();
    }
}

void OnlineUpdates::checkForUpdates(const void*)
{
    if (!available_ || !controller_ || !controller_->updater().canCheckForUpdates())
        return;
    // Asked before the checking text is set, so a veto leaves its own reason on the status line.
    if (!proceeds()) {
        setStatus(vetoedText);
        return;
    }
    // Set before the controller is called: an event reported during that call must not be
    // overwritten afterwards.
    setStatus(checkingText);
    if (services_.bringToFront)
        services_.bringToFront();
    controller_->checkForUpdates();
}

bool OnlineUpdates::canCheckForUpdates() const
{
    return available_ && controller_ && controller_->updater().canCheckForUpdates();
}

bool OnlineUpdates::automaticallyChecksForUpdates() const
{
    return available_ && controller_ && controller_->updater().automaticallyChecksForUpdates();
}

bool OnlineUpdates::paused() const
{
    return available_ && controller_ && controller_->updater().whyPaused();
}

void OnlineUpdates::setAutomaticallyChecksForUpdates(bool checks)
{
    if (available_ && controller_)
        controller_->updater().setAutomaticallyChecksForUpdates(checks);
}

std::optional<std::string> OnlineUpdates::feedURL() const
{
    return informationText(information_, feedURLKey);
}

std::vector<std::pair<std::string, std::string>> OnlineUpdates::feedParameters() const
{
    return {};
}

std::optional<UpdateError> OnlineUpdates::mayPerformUpdateCheck() const
{
    // Asked afresh on each call, since editing may have begun after `checkForUpdates` let the
    // check through. Without a `canProceed_` nothing is vetoed.
    if (proceeds())
        return std::nullopt;
    return UpdateError{1, refusedCheckText};
}

std::optional<UpdateError> OnlineUpdates::mayInstallUpdate() const
{
    if (proceeds())
        return std::nullopt;
    return UpdateError{1, refusedInstallText};
}

void OnlineUpdates::didFindValidUpdate(const AppcastItem& item)
{
    setStatus("发现新版本 " + item.shortVersion);
}

void OnlineUpdates::didNotFindUpdate(NoUpdateReason reason)
{
    setStatus(reason == NoUpdateReason::onLatestVersion ? "当前已是最新版本" : "暂无适用于此 Mac 的新版本");
}

void OnlineUpdates::willInstallUpdate(const AppcastItem&)
{
    setStatus("正在安装更新，完成后将重新打开理栏宝…");
}

void OnlineUpdates::didFinishUpdateCycle(const std::optional<UpdateError>& error)
{
    // Specific codes come before the general failure text, which would otherwise take them too.
    // Finding no update and cancelling an installation are not failures: a text such as the one
    // from `didNotFindUpdate` stays, and only a leftover checking text is replaced.
    if (error && error->code == errors::updatesPaused)
        statusText_ = pausedText;
    else if (error && error->code == errors::helperFailed)
        statusText_ = helperStoppedText;
    else if (error && error->code == errors::installationFailed && !error->description.empty())
        statusText_ = "未能安装更新：" + error->description;
    else if (error && error->code != errors::noUpdateFound && error->code != errors::installationCanceled)
        statusText_ = "检查或下载失败，请检查网络后重试";
    else if (statusText_ == checkingText)
        statusText_ = "本次检查已结束";
    notify();
}

void OnlineUpdates::setStatus(std::string text)
{
    statusText_ = std::move(text);
    notify();
}

void OnlineUpdates::notify()
{
    // On the thread that created this object the handler runs before `notify` returns; from others
    // it is queued, or dropped when there is no dispatch.
    if (std::this_thread::get_id() == mainThread_) {
        if (onChange_)
            onChange_();
        return;
    }
    if (!services_.dispatch)
        return;
    // The queued call may outlive this object, so the watch is taken now and asked before any
    // member is touched. `onChange_` is read when the call runs, so a handler set in between is
    // the one used.
    const Liveness::Watch life = life_.watch();
    services_.dispatch->async([this, life] {
        if (life.alive() && onChange_)
            onChange_();
    });
}

}  // namespace lilanbao::updates
