#pragma once

#include "updates/appcast_item.h"

#include <QDialog>
#include <QIcon>

#include <cstdint>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace lilanbao::updates {

// "A new version": what is new and the three answers. Closing the window means "later".
// `lastAttempt`, when not empty, says why this version could not be installed before.
class UpdateFoundDialog final : public QDialog {
    Q_OBJECT
public:
    UpdateFoundDialog(const AppcastItem& item, const QString& installedVersion, const QIcon& icon, const QString& lastAttempt = {},
                      QWidget* parent = nullptr);

    QPushButton* installButton() const { return install_; }
    QPushButton* skipButton() const { return skip_; }
    QPushButton* laterButton() const { return later_; }
    QPlainTextEdit* notes() const { return notes_; }
    QLabel* lastAttempt() const { return lastAttempt_; }  // absent when there was none

    enum Answer { install = 1, skipThisVersion = 2, remindLater = 3 };

private:
    QPushButton* install_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* later_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QLabel* lastAttempt_ = nullptr;
};

// The download's progress and its verification, which 取消 calls off, then the installation,
// which it no longer can.
class UpdateProgressDialog final : public QDialog {
    Q_OBJECT
public:
    UpdateProgressDialog(const AppcastItem& item, const QIcon& icon, QWidget* parent = nullptr);

    void setProgress(std::uint64_t received, std::uint64_t expected);
    void showVerifying();
    void showInstalling();

    QPushButton* cancelButton() const { return cancel_; }
    QProgressBar* progressBar() const { return bar_; }
    QLabel* message() const { return message_; }

signals:
    void cancelRequested();

private:
    QLabel* message_ = nullptr;
    QLabel* detail_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool cancelled_ = false;
};

}  // namespace lilanbao::updates
