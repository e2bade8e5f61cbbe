#pragma once

#include "layout/menu_bar_spacing.h"
#include "sheets/organization_sheet.h"

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;

namespace lilanbao {

// The menu bar as the sheet shows it: the scanned status items (with the images and titles they
// are drawn with, one each), where the room for them begins, and the main display and its camera
// housing (empty for none), all in accessibility space.
struct SpacingBar {
    std::vector<ScannedStatusItem> items;
    std::vector<QPixmap> icons;
    std::vector<QString> titles;
    double roomStart = 0;
    Rect display;
    Rect housing;
};

// A drawing of the bar with a chosen spacing, as it will stand once the applications that can
// be reopened have the new values (the others keep theirs until the next log in): the front
// application's menus, the housing and the icons that fit.
class SpacingPreview final : public QWidget {
    Q_OBJECT
public:
    explicit SpacingPreview(SpacingBar bar, QWidget* parent = nullptr);
    void setChosen(StatusItemSpacing chosen);
    // Which items are drawn, in `bar.items`' order.
    const std::vector<bool>& drawn() const { return drawn_; }
    QSize sizeHint() const override { return {520, 34}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Placed {
        std::size_t item;
        double x;
        double width;
        bool onScreen;
    };
    SpacingBar bar_;
    std::vector<Placed> placed_;
    std::vector<bool> drawn_;
};

// "菜单栏间距": 系统默认, 紧凑, 更紧凑 or a value on the slider (the spacing and the padding alike),
// with a sentence under each saying how many icons set to 显示 fit with it on this display and
// a drawing of the bar with the choice. 应用 hands the chosen keys to `onApply` (none for
// 系统默认, as 恢复系统默认 does); the feature writes them and turns the sheet to what comes
// next: the applications it can reopen (`showOffer`), its progress and what it came to.
class MenuBarSpacingSheet final : public OrganizationSheet {
    Q_OBJECT
public:
    // `keys`: as the domain holds them now; `before`: what was there before this program changed
    // them, while that change stands and when it was not the system's default.
    MenuBarSpacingSheet(SpacingBar bar, SpacingPreferences keys, std::optional<SpacingPreferences> before, QWidget* parent = nullptr);

    std::function<void(const SpacingPreferences&)> onApply;
    std::function<void()> onRelaunch;  // 重新打开 n 个应用
    std::function<void()> onLater;     // 下次登录时生效, also when the offer is closed

    // On the choices: the write did not happen, and why.
    void showError(const QString& text);
    // The keys are written: `names` are the applications to reopen (none: only the next log in).
    void showOffer(const QString& done, const QStringList& names);
    void showProgress(const QString& text);
    // What reopening came to; 完成 ends the sheet.
    void showResult(const QString& text);

    // The sentence for one choice: how many of the counted icons fit as things stand, once the
    // applications are reopened (`reopening`: some of them take a new value then), and after the
    // next log in.
    static QString sentence(const SpacingForecast& forecast, bool reopening);
    static constexpr int sheetWidth = 620;

    // The choice made now: absent keys for 系统默认.
    SpacingPreferences chosen() const;
    QRadioButton* defaultChoice() const { return choices_[0]; }
    QRadioButton* compactChoice() const { return choices_[1]; }
    QRadioButton* tighterChoice() const { return choices_[2]; }
    QRadioButton* customChoice() const { return choices_[3]; }
    QRadioButton* beforeChoice() const { return choices_[4]; }  // null without a value from before
    QSlider* slider() const { return slider_; }
    QLabel* sentenceLabel(int choice) const { return sentences_[static_cast<std::size_t>(choice)]; }
    SpacingPreview* preview() const { return preview_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* restoreButton() const { return restore_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* offerText() const { return offerText_; }
    QLabel* offerNames() const { return offerNames_; }
    QLabel* progressLabel() const { return progress_; }
    QPushButton* relaunchButton() const { return relaunch_; }
    QPushButton* laterButton() const { return later_; }
    QPushButton* doneButton() const { return done_; }
    bool offerShown() const;

    // Closing the offer without a choice (Escape, a quit) is choosing 下次登录时生效.
    void done(int result) override;

private:
    QWidget* makeChoicesPage();
    QWidget* makeOfferPage();
    void choiceChanged();
    StatusItemSpacing valuesOf(int choice) const;
    bool reopening(StatusItemSpacing chosen) const;

    SpacingBar bar_;
    SpacingPreferences keys_;
    std::optional<SpacingPreferences> before_;
    QStackedWidget* pages_ = nullptr;
    QRadioButton* choices_[5] = {};
    QLabel* sentences_[5] = {};
    QSlider* slider_ = nullptr;
    QLabel* sliderValue_ = nullptr;
    SpacingPreview* preview_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* offerText_ = nullptr;
    QLabel* offerNames_ = nullptr;
    QLabel* offerNote_ = nullptr;
    QLabel* progress_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* relaunch_ = nullptr;
    QPushButton* done_ = nullptr;
    bool answered_ = false;  // the offer was answered: reopen, or later
};

}  // namespace lilanbao
