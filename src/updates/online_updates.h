#pragma once

#include "platform/dispatch.h"
#include "platform/liveness.h"
#include "updates/update_configuration.h"
#include "updates/updater.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lilanbao::updates {

// The program's update service: refuses to start unless the information file describes the
// update channel exactly, starts the standard updater, turns its events into one status line and
// lets the controller veto a check while the user is editing.
class OnlineUpdates final : public UpdaterDelegate {
public:
    struct Services {
        UpdaterControllerFactory makeController;
        Dispatch* dispatch = nullptr;                   // the main queue, for calls from other threads
        std::function<void()> bringToFront;             // activates the program
        std::function<std::string(double)> formatDate;  // seconds since 1970 → short date and time
    };

    // Created on the main thread, which is where onChange is called.
    OnlineUpdates(Information information, Services services);
    ~OnlineUpdates() override;

    void start();
    // `sender` is the command's sender; the updater needs none.
    void checkForUpdates(const void* sender = nullptr);

    bool canCheckForUpdates() const;
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool checks);
    // Updates are paused (the status says why); a check asked for tries again.
    bool paused() const;

    const Information& information() const { return information_; }
    const std::string& statusText() const { return statusText_; }
    bool available() const { return available_; }
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
    void setCanProceed(std::function<bool()> canProceed) { canProceed_ = std::move(canProceed); }

    // UpdaterDelegate
    std::optional<std::string> feedURL() const override;
    std::vector<std::pair<std::string, std::string>> feedParameters() const override;
    std::optional<UpdateError> mayPerformUpdateCheck() const override;
    std::optional<UpdateError> mayInstallUpdate() const override;
    void didFindValidUpdate(const AppcastItem& item) override;
    void didNotFindUpdate(NoUpdateReason reason) override;
    void willInstallUpdate(const AppcastItem& item) override;
    void didFinishUpdateCycle(const std::optional<UpdateError>& error) override;

    // The status line while a check runs, and the refusal texts.
    static constexpr const char* checkingText = "正在检查更新…";
    static constexpr const char* vetoedText = "请先完成或取消正在编辑的设置，再检查更新";
    static constexpr const char* refusedCheckText = "请先完成或取消正在编辑的设置，再检查更新。";
    static constexpr const char* refusedInstallText = "请先保存或取消正在编辑的设置，再退出或安装更新";
    static constexpr const char* helperStoppedText = "更新助手程序意外停止，本次更新已中止";
    static constexpr const char* pausedText = "更新已暂停：更新记录“updates.json”无法读取，已原样保留";

private:
    void setStatus(std::string text);
    void notify();
    bool proceeds() const { return !canProceed_ || canProceed_(); }

    Information information_;
    Services services_;
    std::unique_ptr<UpdaterController> controller_;
    std::vector<ObservationToken> observations_;
    bool available_ = false;
    std::string statusText_;
    std::function<void()> onChange_;
    std::function<bool()> canProceed_;
    std::thread::id mainThread_ = std::this_thread::get_id();
    Liveness life_;
};

}  // namespace lilanbao::updates
