// Switching the active profile by the display situation, and saving organization changes.
#include "controller/app_controller.h"

#include "platform/dialogs.h"
#include "platform/displays.h"

#include <QDialog>

namespace lilanbao {
namespace {

// Display notifications come in bursts; the configuration has settled this long after the last.
constexpr double displaySettleDelay = 0.6;

}  // namespace

void AppController::scheduleSceneEvaluation()
{
    if (displayWork_)
        displayWork_->cancel();
    QPointer<AppController> self(this);
    displayWork_ = platform_.dispatch.after(displaySettleDelay, [self] {
        if (!self)
            return;
        self->evaluateScene();
        // Another main display, or one with a camera housing, lays the icons out again: which
        // of them fit is looked at anew.
        if (self->menuBarDisplay() != self->scannedOn_ && !self->refreshCycle_.inFlight())
            self->refresh();
    });
}

std::optional<Display> AppController::menuBarDisplay() const
{
    const auto displays = platform_.displays.activeDisplays();
    for (const Display& display : displays)
        if (display.bounds.x == 0 && display.bounds.y == 0)
            return display;
    return displays.empty() ? std::nullopt : std::optional<Display>(displays.front());
}

// Any online display that is not built in counts, so a closed laptop with a monitor, or a
// desktop computer, has an external display.
bool AppController::hasExternalDisplay() const
{
    const auto displays = platform_.displays.onlineDisplays();
    return std::any_of(displays.begin(), displays.end(), [](const Display& display) { return !display.builtIn; });
}

std::vector<QDialog*> AppController::windowSheets() const
{
    std::vector<QDialog*> sheets;
    if (window_)
        for (QDialog* dialog : window_->findChildren<QDialog*>())
            if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal)
                sheets.push_back(dialog);
    return sheets;
}

bool AppController::sheetOrDialogOpen() const
{
    return interactions_.holds(Interactions::Kind::sheet) || interactions_.holds(Interactions::Kind::dialog);
}

void AppController::evaluateScene()
{
    const Settings& settings = store_.value();
    const SceneConfiguration scenes = settings.additions ? settings.additions->scenes : SceneConfiguration{};
    std::set<std::string> available;
    for (const Profile& profile : settings.profiles)
        available.insert(profile.id);
    const auto target = scenes.target(hasExternalDisplay(), available, settings.activeID);
    if (!target) {
        sceneEvaluationPending_ = false;
        return;
    }
    // Never under the user's hands: the switch waits for the reveal or the sheet to end.
    if (interactions_.busy()) {
        sceneEvaluationPending_ = true;
        return;
    }
    sceneEvaluationPending_ = false;
    if (!features_->savedChanges.save([&target](Settings& changed) { changed.activeID = *target; }))
        return;
    applyNativeVisibility();
    refresh();
}

void AppController::interactionsEnded()
{
    if (terminated_)
        return;
    if (!status_.slot(StatusReports::Slot::quitRefusal).isEmpty())
        updateVisibilityMessage();  // the refusal has had its say
    if (sceneEvaluationPending_)
        evaluateScene();
}

void AppController::toggleScenePause()
{
    if (!store_.value().additions)
        return;
    const bool saved = features_->savedChanges.save(
        [](Settings& settings) { settings.additions->scenes.manuallyPaused = !settings.additions->scenes.manuallyPaused; });
    if (saved)
        evaluateScene();
}

}  // namespace lilanbao
