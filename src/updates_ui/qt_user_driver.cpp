/*
 * Turns the updater's calls into dialogs and the person's clicks back into the updater's
 * callbacks. An update offer, a progress window and an alert are each held by a guarded pointer,
 * because the dialogs delete themselves on closing and the pointer then reads null. None of the
 * calls waits for the person: answers arrive later through signals. Closing a dialog counts as an
 * answer or a cancel, so code that closes one on the updater's behalf must disconnect its signals
 * first.
 */
#include "updates_ui/qt_user_driver.h"

#include "platform/qt/alert_text_width.h"
#include "platform/qt/dialog_activation.h"

#include <QLabel>
#include <QMessageBox>

namespace lilanbao::updates {

QtUserDriver::QtUserDriver(QString installedVersion, QIcon icon)
    : installedVersion_(std::move(installedVersion))
    , icon_(std::move(icon))
{
}

QtUserDriver::~QtUserDriver()
{
    // The dialogs' replies point into the updater, which goes with this driver.
    dismiss();
}

// The reply hangs on finished, which the three buttons and plain closing all reach. A button ends
// the dialog with its own code, so skipping arrives as 2; closing gives 0, which falls through to
// remindLater.
void QtUserDriver::showUpdateFound(const AppcastItem& item, const std::optional<std::string>& lastAttempt,
                                   std::function<void(UpdateAnswer)> reply)
{
    dismiss();
    // No earlier failure becomes an empty string, for which the dialog leaves the row out.
    found_ = new UpdateFoundDialog(item, installedVersion_, icon_, lastAttempt ? QString::fromStdString(*lastAttempt) : QString());
    QObject::connect(found_, &QDialog::finished, found_, [reply = std::move(reply)](int result) {
        reply(result == UpdateFoundDialog::install               ? UpdateAnswer::install
                  : result == UpdateFoundDialog::skipThisVersion ? UpdateAnswer::skipThisVersion
                                                                 : UpdateAnswer::remindLater);
    });
    DialogActivation::install(*found_);
    found_->show();
    found_->raise();
}

void QtUserDriver::showDownloadStarted(const AppcastItem& item, std::function<void()> cancel)
{
    // An earlier progress window is deleted rather than closed: close() would reject it and so
    // call its cancel function.
    if (progress_)
        progress_->deleteLater();
    progress_ = new UpdateProgressDialog(item, icon_);
    QObject::connect(progress_, &UpdateProgressDialog::cancelRequested, progress_, [cancel = std::move(cancel)] { cancel(); });
    progress_->show();
    progress_->raise();
}

void QtUserDriver::showDownloadProgress(std::uint64_t received, std::uint64_t expected)
{
    // Reports may still come in after the person closed the window; they are dropped once the
    // pointer is null.
    if (progress_)
        progress_->setProgress(received, expected);
}

void QtUserDriver::showVerifying()
{
    if (progress_)
        progress_->showVerifying();
}

void QtUserDriver::showInstalling()
{
    if (progress_)
        progress_->showInstalling();
}

void QtUserDriver::showUpToDate(NoUpdateReason reason)
{
    // Every reason other than onLatestVersion gets the same general text, that nothing in the list
    // suits this Mac.
    showAlert(reason == NoUpdateReason::onLatestVersion ? QStringLiteral("当前已是最新版本") : QStringLiteral("暂无适用于此 Mac 的新版本"),
              reason == NoUpdateReason::onLatestVersion ? QStringLiteral("理栏宝 %1 是目前可用的最新版本。").arg(installedVersion_)
                                                        : QStringLiteral("更新列表中没有可在这台 Mac 上安装的新版本。"),
              false);
}

void QtUserDriver::showUpdateError(const std::string& message)
{
    // Disconnected first, since closing would otherwise emit cancelRequested for an update that
    // has already failed.
    if (progress_) {
        progress_->disconnect();
        progress_->close();
    }
    showAlert(QStringLiteral("更新未完成"), QString::fromStdString(message), true);
}

void QtUserDriver::dismiss()
{
    // Without the disconnect, closing the offer would reply remindLater and closing the progress
    // window would cancel the download. The casts give both pointers the one type the list needs.
    for (QDialog* dialog : {static_cast<QDialog*>(found_.data()), static_cast<QDialog*>(progress_.data())}) {
        if (!dialog)
            continue;
        dialog->disconnect();  // a reply from a dismissed dialog is no answer
        dialog->close();
    }
    if (alert_)
        alert_->close();
}

void QtUserDriver::showAlert(const QString& title, const QString& text, bool warning)
{
    // One alert at a time: a newer message replaces the one still open.
    if (alert_)
        alert_->close();
    alert_ = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("软件更新"), title);
    // Error texts may carry words from the feed: plain text only, and no links to follow.
    alert_->setTextFormat(Qt::PlainText);
    alert_->setInformativeText(text);
    // Must follow setInformativeText(), which creates the label for that text; setTextFormat()
    // above it reaches only the main text.
    for (QLabel* label : alert_->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    widenAlertText(*alert_);
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    alert_->addButton(QStringLiteral("好"), QMessageBox::AcceptRole);
    // The application's icon takes the place of the warning or information symbol, which is seen
    // only when icon_ is null.
    if (!icon_.isNull())
        alert_->setIconPixmap(icon_.pixmap(56, 56));
    DialogActivation::install(*alert_);
    alert_->open();
}

}  // namespace lilanbao::updates
