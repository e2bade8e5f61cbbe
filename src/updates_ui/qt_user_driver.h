#pragma once

#include "updates/user_driver.h"
#include "updates_ui/update_dialogs.h"

#include <QIcon>
#include <QPointer>
#include <QString>

#include <QMessageBox>

namespace lilanbao::updates {

// The updater's standard user interface: its own dialogs, never blocking the event loop.
class QtUserDriver final : public UserDriver {
public:
    // `installedVersion` is the short version shown beside the new one.
    QtUserDriver(QString installedVersion, QIcon icon);
    ~QtUserDriver() override;

    void showUpdateFound(const AppcastItem& item, const std::optional<std::string>& lastAttempt,
                         std::function<void(UpdateAnswer)> reply) override;
    void showDownloadStarted(const AppcastItem& item, std::function<void()> cancel) override;
    void showDownloadProgress(std::uint64_t received, std::uint64_t expected) override;
    void showVerifying() override;
    void showInstalling() override;
    void showUpToDate(NoUpdateReason reason) override;
    void showUpdateError(const std::string& message) override;
    void dismiss() override;

    // What is shown now, for tests and screenshots.
    UpdateFoundDialog* updateFoundDialog() const { return found_; }
    UpdateProgressDialog* progressDialog() const { return progress_; }
    QMessageBox* alert() const { return alert_; }

private:
    void showAlert(const QString& title, const QString& text, bool warning);

    QString installedVersion_;
    QIcon icon_;
    QPointer<UpdateFoundDialog> found_;
    QPointer<UpdateProgressDialog> progress_;
    QPointer<QMessageBox> alert_;
};

}  // namespace lilanbao::updates
