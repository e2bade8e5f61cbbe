/*
 * Keeps one lazily built About window over the current update service, and forwards the start, the
 * manual check and the window's closing to them.
 */
#include "features/program_updates.h"

#include "features/drawer.h"
#include "platform/workspace.h"
#include "updates_ui/about_updates.h"

#include <QApplication>

namespace lilanbao {

// `updates_` points at the fallback service from construction on, so the other methods can use it
// even when `setUpdateService` was not called.
ProgramUpdates::ProgramUpdates(Services services)
    : services_(services)
    , ownUpdates_(std::make_unique<updates::OnlineUpdates>(updates::Information{}, updates::OnlineUpdates::Services{}))
    , updates_(ownUpdates_.get())
{
}

ProgramUpdates::~ProgramUpdates()
{
    destroyAbout();
}

void ProgramUpdates::start(std::function<bool()> canProceed)
{
    updates_->setCanProceed(std::move(canProceed));
    updates_->start();
}

void ProgramUpdates::showAboutUpdates()
{
    services_.drawer.hidePanel();
    // The window is bound to the service current at its creation and reused afterwards, so
    // `setUpdateService` has to come before the first showing.
    if (!about_)
        about_ = std::make_unique<updates::AboutUpdates>(*updates_, QApplication::windowIcon());
    services_.workspace.activateSelf();
    static_cast<updates::AboutUpdates*>(about_.get())->present();
}

void ProgramUpdates::checkForUpdates()
{
    updates_->checkForUpdates(this);
}

bool ProgramUpdates::closeAboutInFront()
{
    if (!about_ || !about_->isVisible() || !about_->isActiveWindow())
        return false;
    about_->close();
    return true;
}

void ProgramUpdates::destroyAbout()
{
    about_.reset();
}

}  // namespace lilanbao
