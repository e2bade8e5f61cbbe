#pragma once

#include "platform/dispatch.h"
#include "platform/file_system.h"
#include "platform/liveness.h"
#include "updates/bundle_installer.h"
#include "updates/update_state.h"
#include "updates/update_work.h"
#include "updates/updater.h"
#include "updates/user_driver.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace lilanbao::updates {

// What the standard updater works with.
struct UpdaterSetup {
    // The network and archive work: the update helper, in the program.
    std::shared_ptr<UpdateWork> work;
    std::shared_ptr<const BundleInstaller> installer;  // absent when the program runs outside a bundle
    std::string publicKey;                             // raw Ed25519 key
    std::string installedVersion;                      // CFBundleVersion
    std::string systemVersion;                         // compared with an item's minimum system version
    std::filesystem::path stateFile;
    // Quits the program through its normal quit path so that the staged bundle is installed after
    // it; absent when it quits, else why it cannot now.
    std::function<std::optional<std::string>()> quitToInstall;
};

// The updater and its controller in one: checks the signed feed on request and once a day when
// enabled, asks the user, downloads, verifies and stages the update, and has the program quit to
// install it. State changes happen on the main thread; network and disk work in the background.
class StandardUpdater final : public UpdaterController, public Updater {
public:
    StandardUpdater(UpdaterDelegate& delegate, UserDriver& driver, Dispatch& dispatch, FileSystem& files, UpdaterSetup setup);
    ~StandardUpdater() override;

    // UpdaterController
    Updater& updater() override { return *this; }
    void checkForUpdates() override;

    // Updater
    bool start(std::string* error) override;
    bool canCheckForUpdates() const override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool checks) override;
    std::optional<double> lastUpdateCheckDate() const override;
    std::optional<std::string> whyPaused() const override;
    ObservationToken observe(UpdaterProperty property, std::function<void()> onChange) override;

    // Seconds between scheduled checks.
    static constexpr double checkInterval = 24 * 60 * 60;
    // How far a feed's publication time may lie ahead of this clock, in seconds: clocks are a
    // little off, but a date beyond this, once remembered, would refuse every honest feed until
    // that day.
    static constexpr double publicationAllowance = 24 * 60 * 60;

    // What the person reads when the update helper crashed or stopped answering.
    static constexpr const char* helperStoppedCheckingText = "检查更新的助手程序意外停止，本次检查已中止。理栏宝照常运行，请稍后再试。";
    static constexpr const char* helperStoppedDownloadingText =
        "下载更新的助手程序意外停止，已下载的内容已丢弃，当前版本保持不变。理栏宝照常运行，请稍后再试。";

    // What a check answers while the state file cannot be read.
    static constexpr const char* unreadableStateText =
        "更新记录“updates.json”无法读取，更新已暂停。文件已原样保留，下次检查更新时会重新读取。";

private:
    class PropertyObservation;

    void check(bool userInitiated);
    void feedArrived(const FeedOutcome& outcome);
    void answered(const AppcastItem& item, UpdateAnswer answer);
    void download(const AppcastItem& item);
    // `cancelled` is the person's 取消, which counts until the install begins.
    void downloadEnded(const AppcastItem& item, const DownloadOutcome& outcome, bool cancelled);
    void install(const AppcastItem& item);
    void finish(const std::optional<UpdateError>& error);
    // `quietWhenScheduled`: a scheduled check says nothing of it; the status line tells.
    void fail(int code, const std::string& message, const std::string& detail, bool quietWhenScheduled = false);
    void setBusy(bool busy);
    void saveState();
    // Tells, once, that the last install did not happen, or forgets it when that version is
    // installed now after all.
    void tellFailedInstall();
    // Reads the state file again after it could not be read; true when it could now.
    bool readStateAgain();
    void scheduleAutomaticCheck();
    void changed(UpdaterProperty property);
    // Hands work from a background job to the main queue. Made on the main thread and copied
    // into the job, so that the job never reads this updater, which may be gone by the time it
    // ends; the work runs only while the updater still lives.
    class MainQueue {
    public:
        MainQueue(Dispatch& dispatch, Liveness::Watch life);
        void post(std::function<void()> work) const;

    private:
        Dispatch* dispatch_;  // outlives every background job: it waits for them when it stops
        Liveness::Watch life_;
    };
    MainQueue mainQueue() const { return MainQueue(dispatch_, life_.watch()); }

    UpdaterDelegate& delegate_;
    UserDriver& driver_;
    Dispatch& dispatch_;
    FileSystem& files_;
    UpdaterSetup setup_;
    UpdateState state_;
    // The state file is there but could not be read: its content is unknown and may hold the
    // replay protection, so updates pause and nothing writes over it.
    bool stateUnreadable_ = false;
    bool started_ = false;
    bool busy_ = false;
    bool userInitiated_ = false;
    // Set when the updater goes: every transfer it started ends then instead of running on.
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<Timer> scheduledCheck_;
    std::multimap<UpdaterProperty, std::pair<int, std::function<void()>>> observers_;
    int nextObserver_ = 0;
    Liveness life_;
};

}  // namespace lilanbao::updates
