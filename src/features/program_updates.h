#pragma once

#include "updates/online_updates.h"

#include <functional>
#include <memory>

class QWidget;

namespace lilanbao {

class Drawer;
class Workspace;

// 检查更新… and 关于理栏宝…: the window that tells the version and the state of updates, over the
// update service the program gives (or a service of its own without an update channel).
//
// Owns: the About window, the fallback update service.
// Reads: the update service's state.
// Changes: starts checks; closes the drawer when the About window comes up.
class ProgramUpdates {
public:
    struct Services {
        Workspace& workspace;
        Drawer& drawer;
    };

    explicit ProgramUpdates(Services services);
    ~ProgramUpdates();

    // The update service; set before launch, it must outlive this object.
    void setUpdateService(updates::OnlineUpdates& updates) { updates_ = &updates; }
    updates::OnlineUpdates& updateService() { return *updates_; }
    // Starts the scheduled checks; an update is installed only while `canProceed` says so.
    void start(std::function<bool()> canProceed);

    void showAboutUpdates();
    void checkForUpdates();
    bool canCheckForUpdates() const { return updates_->canCheckForUpdates(); }
    // The About window, once shown.
    QWidget* aboutWindow() const { return about_.get(); }
    // Closes the About window when it is the window in front; false when it is not.
    bool closeAboutInFront();
    // Before the update service goes: the About window listens to it until then.
    void destroyAbout();

private:
    Services services_;
    std::unique_ptr<updates::OnlineUpdates> ownUpdates_;
    updates::OnlineUpdates* updates_ = nullptr;
    std::unique_ptr<QWidget> about_;
};

}  // namespace lilanbao
