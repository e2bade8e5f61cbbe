// Which sheets and dialogs are open on the settings window, and what waited for them to close.
#include "controller/app_controller.h"

#include <QDialog>

namespace lilanbao {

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
    return interactions_.sheetOrDialogOpen();
}

void AppController::interactionsEnded()
{
    if (terminated_)
        return;
    if (!status_.slot(StatusReports::Slot::quitRefusal).isEmpty())
        features_->collectionSwitches.updateVisibilityMessage();  // the refusal has had its say
    features_->sceneSwitching.runWaiting();
}

}  // namespace lilanbao
