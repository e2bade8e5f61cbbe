#pragma once

#include "updates/online_updates.h"
#include "updates/update_configuration.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace lilanbao::updates {

// The About window: name, version and the update controls with the privacy note. Closing it
// only hides it; the controller keeps it for the rest of the process.
class AboutUpdates final : public QWidget {
    Q_OBJECT
public:
    // The version line comes from the service's information file; `icon` is the application's
    // icon (may be null).
    AboutUpdates(OnlineUpdates& updates, const QIcon& icon, QWidget* parent = nullptr);
    ~AboutUpdates() override;

    void present();
    void refresh();

protected:
    // Escape closes the window, as in every utility window without a close box of its own.
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

public:
    void checkClicked();
    void automaticClicked();
    void showPrivacy(QWidget* sender);

    QLabel* status() const { return status_; }
    QPushButton* checkButton() const { return check_; }
    QCheckBox* automaticBox() const { return automatic_; }
    QLabel* versionLine() const { return version_; }
    QPushButton* privacyButton() const { return privacy_; }

    static constexpr int contentWidth = 464;
    static constexpr int contentHeight = 354;

private:
    // The privacy button's title in the link colour of the current appearance.
    void tintLink();

    OnlineUpdates& updates_;
    QLabel* version_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* check_ = nullptr;
    QCheckBox* automatic_ = nullptr;
    QPushButton* privacy_ = nullptr;
};

// "版本 1.2.0（120）", with "—" for each value the information file lacks.
QString versionLine(const Information& information);

}  // namespace lilanbao::updates
