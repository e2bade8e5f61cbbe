#pragma once

#include "platform/dialogs.h"

#include <QPointer>

#include <vector>

class QDialog;

namespace lilanbao {

// Dialogs as Qt message boxes and file dialogs. Sheets are window-modal on the active window.
class QtDialogs final : public Dialogs {
public:
    AlertResponse runAlert(const Alert& alert) override;
    void beginAlert(const Alert& alert, std::function<void(AlertResponse)> completion) override;
    std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override;
    void beginOpenPanel(const OpenPanelRequest& request, std::function<void(std::optional<std::filesystem::path>)> completion) override;
    void beginSavePanel(const SavePanelRequest& request, std::function<void(std::optional<std::filesystem::path>)> completion) override;
    void cancelAll() override;

private:
    // Every dialog shown and not yet destroyed, in the order they were shown.
    QDialog* track(QDialog* dialog);
    std::vector<QPointer<QDialog>> shown_;
};

}  // namespace lilanbao
