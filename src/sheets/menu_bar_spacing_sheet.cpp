/*
 * Lets a person choose the spacing of menu bar icons, shows what each choice would do, and then
 * offers to reopen the applications it affects. The sheet has two pages. On the first, a radio
 * toggle or slider move runs choiceChanged, which forecasts every choice from the same scanned bar
 * and redraws the preview; the apply button passes the chosen preferences to onApply. The caller
 * answers with showError, or with showOffer for the second page, followed by showProgress and
 * showResult if applications are reopened. Closing the second page unanswered counts as waiting
 * for the next login.
 */
#include "sheets/menu_bar_spacing_sheet.h"

#include "platform/qt/plain_text.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lilanbao {
namespace {

// These values are array indexes into titles, choices_ and sentences_, and also the button group's
// ids. Loops run from systemDefault to fromBefore, so the numbers must stay without gaps and
// fromBefore must stay last.
enum Choice : int { systemDefault = 0, compact = 1, tighter = 2, custom = 3, fromBefore = 4 };

QString points(double value)
{
    return QString::number(value, 'g', 4);
}

// The values as a person reads them: "间距 8", or both when they differ.
QString valuesText(StatusItemSpacing values)
{
    if (values.padding == values.spacing)
        return QStringLiteral("间距 %1").arg(points(values.spacing));
    return QStringLiteral("间距 %1，边距 %2").arg(points(values.spacing), points(values.padding));
}

// Joins names as a Chinese sentence does: A, B and C become "A、B 和 C". A single name is returned
// as it is, and an empty list gives an empty string.
QString namesText(const QStringList& names)
{
    if (names.size() <= 1)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral("、")) + QStringLiteral(" 和 ") + names.back();
}

// Items right to left, as the bar lays them out.
std::vector<std::size_t> rightToLeft(const std::vector<ScannedStatusItem>& items)
{
    // Sorts indexes and leaves the items in place, because icons and titles are matched to items
    // by index. Items at x 100, 300 and 200 give the order 1, 2, 0; items with equal x keep their
    // scanned order.
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return items[a].frame.x > items[b].frame.x; });
    return order;
}

}  // namespace

// ---------------------------------------------------------------- the preview

SpacingPreview::SpacingPreview(SpacingBar bar, QWidget* parent)
    : QWidget(parent)
    , bar_(std::move(bar))
{
    setFixedHeight(34);
    setAccessibleName(QStringLiteral("菜单栏预览"));
    // Fills placed_ and drawn_ from the start, so a paint before the first choice already has a
    // layout to draw.
    setChosen(SpacingPreferences{}.effective());
}

// Lays the bar out again as it would look after reopening. Items marked relaunched take the chosen
// spacing, the others keep the one they were launched with. contents, spacings and shown all run
// parallel to order, right to left, not to bar_.items.
void SpacingPreview::setChosen(StatusItemSpacing chosen)
{
    const auto order = rightToLeft(bar_.items);
    std::vector<double> contents;
    std::vector<StatusItemSpacing> spacings;
    double right = -std::numeric_limits<double>::infinity();
    for (const std::size_t index : order) {
        const ScannedStatusItem& item = bar_.items[index];
        // The scanned width includes the spacing the item was launched with, so the content is
        // recovered with that spacing. Using the chosen one here would change the content itself.
        const double content = item.launchedWith.contentOf(item.frame.width);
        contents.push_back(content);
        spacings.push_back(item.relaunched ? chosen : item.launchedWith);
        // Finds the right end of the area the items fill. An item's room extends past its frame
        // equally on both sides: a frame 30 wide that ends at 1000 in a room of 40 puts the end at
        // 1005. The largest such end wins. Starting from minus infinity lets the first item set it
        // whatever its position; without items, nothing below uses it to place one.
        right = std::max(right, item.frame.maxX() + (item.launchedWith.roomWidth(content) - item.frame.width) / 2);
    }
    const std::vector<bool> shown = onScreenRightToLeft(contents, spacings, right, bar_.roomStart);
    placed_.clear();
    drawn_.assign(bar_.items.size(), false);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const double room = spacings[i].roomWidth(contents[i]);
        const double frame = spacings[i].frameWidth(contents[i]);
        // Centres the frame in its room: with right at 1005, a room of 40 and a frame of 30 start
        // the frame at 970. placed_ follows the right-to-left order and carries the item's index,
        // while drawn_ is indexed by item directly.
        placed_.push_back({order[i], right - room + (room - frame) / 2, frame, shown[i]});
        drawn_[order[i]] = shown[i];
        // Moves on by the whole room, also for an item that is not shown, so the next position
        // does not depend on visibility.
        right -= room;
    }
    update();
}

// Draws in layers: background, the front application's menus, the housing, the items and last the
// border. Positions are kept in screen coordinates and converted by `at`, so only viewLeft and
// scale decide which part of the bar is seen.
void SpacingPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    // The right part of the bar, from a little left of where the room begins (the right half of
    // the housing): the icons beside it at a size that can still be told apart.
    const double from = bar_.housing.width > 0 ? bar_.housing.x + bar_.housing.width / 2 : bar_.roomStart - 40;
    // Starts at least 40 points left of the room, further if the housing's middle lies beyond
    // that, but not outside the display. A housing at 700 with a width of 200 and a room from 960
    // give min(800, 920), so the view starts at 800.
    const double viewLeft = std::max(bar_.display.x, std::min(from, bar_.roomStart - 40));
    const double viewRight = bar_.display.maxX();
    // The lower limit of 1 prevents a division by zero for an empty display. A view from 800 to
    // 1600 in a widget 400 wide has scale 0.5, so x 1000 is drawn at 100.
    const double scale = width() / std::max(1.0, viewRight - viewLeft);
    const auto at = [&](double x) { return (x - viewLeft) * scale; };
    // The half-point inset puts the one-point border on whole pixels instead of blurring it across
    // two.
    const QRectF bar(0.5, 0.5, width() - 1.0, height() - 1.0);

    QPainterPath outline;
    outline.addRoundedRect(bar, 6, 6);
    painter.setClipPath(outline);
    painter.fillRect(bar, colours.color(QPalette::Base));
    // Where the front application's menus reach past the housing, nothing else is drawn.
    const double menusFrom = (bar_.housing.width <= 0) ? viewLeft : bar_.housing.maxX();
    if (bar_.roomStart > menusFrom + 0.5) {
        QColor menus = colours.color(QPalette::Text);
        menus.setAlphaF(0.08f);
        painter.fillRect(QRectF(at(menusFrom), 0, at(bar_.roomStart) - at(menusFrom), height()), menus);
        // The caption is left out when the strip is too narrow to hold it; the shading alone then
        // marks the menus.
        if (at(bar_.roomStart) - at(menusFrom) > 70) {
            QFont font = painter.font();
            font.setPixelSize(10);
            painter.setFont(font);
            painter.setPen(colours.color(QPalette::PlaceholderText));
            painter.drawText(QRectF(at(menusFrom), 0, at(bar_.roomStart) - at(menusFrom), height()), Qt::AlignCenter,
                             QStringLiteral("前台应用的菜单"));
        }
    }
    if (!(bar_.housing.width <= 0)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        // Starts 8 above the widget so that the clip cuts off the upper rounded corners: only the
        // lower ones show, 6 above the bottom edge.
        painter.drawRoundedRect(QRectF(at(bar_.housing.x), -8, bar_.housing.width * scale, height() + 8 - 6), 7, 7);
    }
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    QColor frameColour = colours.color(QPalette::Text);
    frameColour.setAlphaF(0.07f);
    for (const Placed& placed : placed_) {
        if (!placed.onScreen)
            continue;
        // Each item's frame, faintly, so the room between them shows.
        const QRectF area(at(placed.x), 3, placed.width * scale, height() - 6.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(frameColour);
        painter.drawRoundedRect(area.adjusted(0.5, 0, -0.5, 0), 3, 3);
        // icons and titles may be shorter than items; a missing entry counts as a null icon or an
        // empty title, and the item is then drawn as text or as its bare frame.
        const QPixmap& icon = placed.item < bar_.icons.size() ? bar_.icons[placed.item] : QPixmap();
        const QString title = placed.item < bar_.titles.size() ? bar_.titles[placed.item] : QString();
        const ScannedStatusItem& item = bar_.items[placed.item];
        // Items with more content than an icon are titles (the clock, a timer, a rate).
        if (icon.isNull() || (item.launchedWith.contentOf(item.frame.width) > 18 && !title.isEmpty())) {
            painter.setPen(colours.color(QPalette::Text));
            painter.drawText(area, Qt::AlignCenter,
                             painter.fontMetrics().elidedText(title, Qt::ElideRight, static_cast<int>(area.width())));
            // Text replaces the icon, so an item with wide content and a title shows the title
            // even when it has an icon.
            continue;
        }
        // At most 14, but kept inside the frame: one drawn 11 wide gets an icon of 10. The height
        // limit is 24 at the fixed height of 34, so in practice the width decides.
        const double side = std::min({14.0, area.width() - 1, area.height() - 4});
        painter.drawPixmap(QRectF(area.center().x() - side / 2, (height() - side) / 2, side, side), icon, icon.rect());
    }
    // The border is centred on the clip outline, so with clipping still on its outer half would be
    // cut away.
    painter.setClipping(false);
    painter.setPen(QPen(colours.color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bar, 6, 6);
}

// ---------------------------------------------------------------- the sheet

MenuBarSpacingSheet::MenuBarSpacingSheet(SpacingBar bar, SpacingPreferences keys, std::optional<SpacingPreferences> before, QWidget* parent)
    : OrganizationSheet(QStringLiteral("菜单栏间距"),
                        QStringLiteral("图标之间的间距越小，菜单栏放得下的图标越多。应用在打开时读取间距，重新打开后才按新的间距排列。"),
                        sheetWidth, before ? 468 : 420, parent)
    , bar_(std::move(bar))
    , keys_(std::move(keys))
    , before_(std::move(before))
{
    // The order fixes the page numbers that offerShown and showOffer use: 0 for the choices, 1 for
    // the offer. Both pages are built before a choice is selected, because selecting one runs
    // choiceChanged, which needs the slider, the sentences and the preview.
    pages_ = new QStackedWidget(this);
    pages_->addWidget(makeChoicesPage());
    pages_->addWidget(makeOfferPage());
    addFullWidth(pages_);
    body()->addStretch(1);

    // The choice that matches the keys as they are.
    const StatusItemSpacing now = keys_.effective();
    // The tests run from most to least specific. Unset keys select the system default, and keys
    // equal to the earlier ones select that row even when they also equal a preset. Whatever
    // matches nothing is custom.
    int selected = custom;
    if (keys_.unset())
        selected = systemDefault;
    else if (before_ && keys_ == *before_)
        selected = fromBefore;
    else if (now == compactSpacing)
        selected = compact;
    else if (now == tighterSpacing)
        selected = tighter;
    {
        // Without the blocker, the slider's signal would check the custom radio before the
        // matching one is selected. The value is limited to the slider's range and rounded, so 7.6
        // becomes 8 if the range allows it.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(static_cast<int>(std::lround(std::clamp(now.spacing, narrowestSpacing, StatusItemSpacing::defaultValue))));
    }
    choices_[selected]->setChecked(true);
    choiceChanged();
}

// Builds one row per choice, each with its sentence below, then the preview, the error line and
// the buttons. The sentences stay empty here; choiceChanged writes them once the constructor has
// selected a radio.
QWidget* MenuBarSpacingSheet::makeChoicesPage()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Qt makes radio buttons exclusive by themselves only among siblings, and each one here has
    // its own row as parent. The group is what links them.
    auto* group = new QButtonGroup(page);
    const QString titles[] = {QStringLiteral("系统默认"), QStringLiteral("紧凑"), QStringLiteral("更紧凑"), QStringLiteral("自定"),
                              QStringLiteral("更改前的值")};
    for (int choice = systemDefault; choice <= fromBefore; ++choice) {
        // Without earlier values this row is not made, and its radio and sentence are absent.
        // Loops over the choices must test for that, as chosen and choiceChanged do.
        if (choice == fromBefore && !before_)
            continue;
        auto* row = new QWidget(page);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* radio = new QRadioButton(titles[choice], row);
        choices_[choice] = radio;
        group->addButton(radio, choice);
        line->addWidget(radio);
        if (choice == custom) {
            slider_ = new QSlider(Qt::Horizontal, row);
            slider_->setRange(static_cast<int>(narrowestSpacing), static_cast<int>(StatusItemSpacing::defaultValue));
            slider_->setSingleStep(1);
            slider_->setPageStep(2);
            slider_->setTickPosition(QSlider::TicksBelow);
            slider_->setTickInterval(2);
            slider_->setAccessibleName(QStringLiteral("自定间距"));
            line->addWidget(slider_, 1);
            sliderValue_ = sheetLabel(new QLabel(row), 12);
            sliderValue_->setMinimumWidth(56);
            line->addWidget(sliderValue_);
            // Moving the slider is choosing it.
            connect(slider_, &QSlider::valueChanged, this, [this] {
                // Checking the radio already runs choiceChanged through the group, but only when
                // it was not checked before. The direct call below covers moves made while custom
                // is already chosen.
                if (!choices_[custom]->isChecked())
                    choices_[custom]->setChecked(true);
                choiceChanged();
            });
        } else {
            // The last case reads before_ without a test, which holds because the loop skips
            // fromBefore when before_ is empty.
            const QString values = choice == systemDefault ? valuesText({})
                : choice == compact                        ? valuesText(compactSpacing)
                : choice == tighter                        ? valuesText(tighterSpacing)
                                                           : valuesText(before_->effective());
            line->addWidget(sheetLabel(new QLabel(values, row), 12, QFont::Normal, true));
            line->addStretch(1);
        }
        column->addWidget(row);
        auto* sentence = sheetLabel(new QLabel(page), 11, QFont::Normal, true);
        sentence->setWordWrap(true);
        sentence->setContentsMargins(24, 0, 0, 6);
        sentences_[choice] = sentence;
        column->addWidget(sentence);
    }
    // Toggled, not clicked: the arrow keys and an accessibility toggle choose too.
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool on) {
        // A change of choice toggles two radios, the old one off and the new one on. Reacting only
        // to the second updates once, with the new choice in place.
        if (on)
            choiceChanged();
    });

    column->addSpacing(4);
    column->addWidget(sheetLabel(new QLabel(QStringLiteral("重新打开应用后的菜单栏"), page), 11, QFont::Normal, true));
    preview_ = new SpacingPreview(bar_, page);
    column->addWidget(preview_);
    column->addSpacing(6);
    error_ = sheetLabel(new QLabel(page), 12);
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);

    auto* bottom = new QWidget(page);
    auto* line = new QHBoxLayout(bottom);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    restore_ = new QPushButton(QStringLiteral("恢复系统默认"), bottom);
    // In a dialog, a focused push button would otherwise become the default one. Turning this off
    // leaves Return to the apply button.
    restore_->setAutoDefault(false);
    restore_->setToolTip(QStringLiteral("删除这两项设置，应用按系统的间距排列"));
    // Follows the keys the sheet was opened with, not the selected radio: with both unset there is
    // nothing to restore.
    restore_->setEnabled(!keys_.unset());
    connect(restore_, &QPushButton::clicked, this, [this] {
        // Hidden before the call, so an error that onApply reports through showError stays visible
        // and an older one does not linger. The apply button does the same.
        error_->hide();
        // Passes empty preferences whatever radio is selected, the same value that choosing the
        // system default would give.
        if (onApply)
            onApply({});
    });
    line->addWidget(restore_);
    line->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("取消"), bottom);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &OrganizationSheet::cancel);
    line->addWidget(cancel_);
    apply_ = new QPushButton(QStringLiteral("应用"), bottom);
    apply_->setDefault(true);
    connect(apply_, &QPushButton::clicked, this, [this] {
        error_->hide();
        if (onApply)
            onApply(chosen());
    });
    line->addWidget(apply_);
    column->addSpacing(4);
    column->addWidget(bottom);
    chainTabStops({choices_[systemDefault], choices_[compact], choices_[tighter], choices_[custom], slider_, choices_[fromBefore], restore_,
                   cancel_, apply_});
    return page;
}

// Builds the second page with its changing texts empty. showOffer fills them before turning to the
// page, while the progress line and the done button stay hidden until showProgress or showResult
// needs them.
QWidget* MenuBarSpacingSheet::makeOfferPage()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    offerText_ = sheetLabel(new QLabel(page), 13, QFont::DemiBold);
    offerText_->setWordWrap(true);
    column->addWidget(offerText_);
    offerNames_ = sheetLabel(new QLabel(page), 12);
    offerNames_->setWordWrap(true);
    column->addWidget(offerNames_);
    offerNote_ = sheetLabel(new QLabel(QStringLiteral("控制中心等系统自带的图标和理栏宝自己的图标在下次登录时按新的间距排列。"), page), 11,
                            QFont::Normal, true);
    offerNote_->setWordWrap(true);
    column->addWidget(offerNote_);
    progress_ = sheetLabel(new QLabel(page), 12);
    progress_->setWordWrap(true);
    progress_->hide();
    column->addWidget(progress_);
    column->addStretch(1);

    auto* bottom = new QWidget(page);
    auto* line = new QHBoxLayout(bottom);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addStretch(1);
    later_ = new QPushButton(QStringLiteral("下次登录时生效"), bottom);
    later_->setAutoDefault(false);
    connect(later_, &QPushButton::clicked, this, [this] {
        // Set before the sheet ends, so that done() does not call onLater a second time.
        answered_ = true;
        if (onLater)
            onLater();
        end(true);
    });
    line->addWidget(later_);
    relaunch_ = new QPushButton(bottom);
    relaunch_->setAutoDefault(false);
    connect(relaunch_, &QPushButton::clicked, this, [this] {
        // The sheet stays open here and answered_ stays unchanged; showProgress or showResult sets
        // it when the caller reports back.
        if (onRelaunch)
            onRelaunch();
    });
    line->addWidget(relaunch_);
    done_ = new QPushButton(QStringLiteral("完成"), bottom);
    done_->setAutoDefault(false);
    done_->hide();
    connect(done_, &QPushButton::clicked, this, [this] { end(true); });
    line->addWidget(done_);
    column->addWidget(bottom);
    return page;
}

StatusItemSpacing MenuBarSpacingSheet::valuesOf(int choice) const
{
    switch (choice) {
    case compact:
        return compactSpacing;
    case tighter:
        return tighterSpacing;
    case custom:
        // One slider sets both values: at 6 the spacing and the padding are both 6.
        return {static_cast<double>(slider_->value()), static_cast<double>(slider_->value())};
    case fromBefore:
        return before_ ? before_->effective() : StatusItemSpacing{};
    default:
        return {};
    }
}

// Turns the checked radio into the preferences to store. The system default is returned as empty
// preferences, not as explicit default numbers, and the earlier values as they were held, not as
// their effective numbers. With no radio checked the current keys are returned, which changes
// nothing.
SpacingPreferences MenuBarSpacingSheet::chosen() const
{
    for (int choice = systemDefault; choice <= fromBefore; ++choice)
        if (choices_[choice] && choices_[choice]->isChecked()) {
            if (choice == systemDefault)
                return {};
            if (choice == fromBefore)
                return *before_;
            return SpacingPreferences::of(valuesOf(choice));
        }
    return keys_;
}

// True when reopening would change at least one item: it must be marked relaunched and have been
// launched with other values. If all such items already run with the chosen spacing, or there are
// none, the result is false and the sentence does not mention reopening.
bool MenuBarSpacingSheet::reopening(StatusItemSpacing chosen) const
{
    return std::any_of(bar_.items.begin(), bar_.items.end(),
                       [&](const ScannedStatusItem& item) { return item.relaunched && !(item.launchedWith == chosen); });
}

// Rewrites the sentence of every choice, not just the selected one, so the choices can be compared
// before picking. The custom one changes with each slider step. The preview and its description
// then follow the selected choice, using the same forecast and therefore the same wording.
void MenuBarSpacingSheet::choiceChanged()
{
    sliderValue_->setText(valuesText(valuesOf(custom)));
    for (int choice = systemDefault; choice <= fromBefore; ++choice) {
        if (!sentences_[choice])
            continue;
        const StatusItemSpacing values = valuesOf(choice);
        const QString text = sentence(forecastSpacing(bar_.items, bar_.roomStart, values), reopening(values));
        sentences_[choice]->setText(text);
        // A screen reader hears it with the choice it belongs to.
        choices_[choice]->setAccessibleDescription(text);
    }
    // Goes through chosen() instead of valuesOf(), so the preview shows the effective spacing of
    // exactly what the apply button would hand over.
    const StatusItemSpacing values = chosen().effective();
    preview_->setChosen(values);
    preview_->setAccessibleDescription(sentence(forecastSpacing(bar_.items, bar_.roomStart, values), reopening(values)));
    slider_->setAccessibleDescription(sliderValue_->text());
}

// Picks the shortest wording that is still true. With 10 icons counted, 8 fitting after reopening
// and 10 after login, the last line says that 8 of 10 fit after reopening and all of them after
// the next login. When both numbers are equal, the part about login is dropped.
QString MenuBarSpacingSheet::sentence(const SpacingForecast& forecast, bool reopening)
{
    const std::size_t counted = forecast.counted;
    // Tested first, since zero of zero would otherwise read as all icons fitting.
    if (counted == 0)
        return QStringLiteral("没有设为显示的图标");
    const auto fit = [counted](std::size_t fitting, const QString& when) {
        const QString all = QString::number(counted);
        if (fitting == counted)
            return when + QStringLiteral("显示的 %1 个图标全部放得下").arg(all);
        return when + QStringLiteral("显示的 %1 个图标中放得下 %2 个").arg(all).arg(fitting);
    };
    // Nothing needs reopening and login changes nothing, so the number holds already and needs no
    // mention of when.
    if (!reopening && forecast.afterLogIn == forecast.now)
        return fit(forecast.now, QString());
    if (!reopening)
        return fit(forecast.afterLogIn, QStringLiteral("下次登录后，"));
    if (forecast.afterRelaunch == forecast.afterLogIn)
        return fit(forecast.afterRelaunch, QStringLiteral("重新打开应用后，"));
    const QString later =
        forecast.afterLogIn == counted ? QStringLiteral("全部放得下") : QStringLiteral("放得下 %1 个").arg(forecast.afterLogIn);
    return QStringLiteral("重新打开应用后放得下 %1 个中的 %2 个，下次登录后%3").arg(counted).arg(forecast.afterRelaunch).arg(later);
}

// Leaves the sheet on the choices page with the selection kept, so the person can try again; the
// next press of apply or restore hides the text.
void MenuBarSpacingSheet::showError(const QString& text)
{
    error_->setText(text);
    error_->show();
}

bool MenuBarSpacingSheet::offerShown() const
{
    return pages_->currentIndex() == 1;
}

// Turns to the second page after the spacing was applied; `done` is the headline and `names` the
// applications that can be reopened. With no names only waiting for login remains, so that button
// becomes the default and takes the focus in place of the reopen button.
void MenuBarSpacingSheet::showOffer(const QString& done, const QStringList& names)
{
    offerText_->setText(done);
    if (names.isEmpty()) {
        offerNames_->setText(QStringLiteral("没有可以重新打开的应用：新的间距在下次登录时生效。"));
        relaunch_->hide();
        later_->setDefault(true);
    } else {
        offerNames_->setText(
            QStringLiteral("已打开的应用按打开时读到的间距排列。重新打开 %1 后，它们的图标按新的间距排列。").arg(namesText(names)));
        relaunch_->setText(QStringLiteral("重新打开 %1 个应用").arg(names.size()));
        relaunch_->setDefault(true);
        relaunch_->show();
    }
    // The page is turned before the focus is set, because a button on a hidden page cannot take
    // the focus at once.
    pages_->setCurrentIndex(1);
    chainTabStops({later_, relaunch_, done_});
    (names.isEmpty() ? later_ : relaunch_)->setFocus();
}

void MenuBarSpacingSheet::showProgress(const QString& text)
{
    // Reopening has begun, so closing the sheet from now on no longer means waiting for login.
    // Disabling both buttons prevents a second answer while it runs.
    answered_ = true;
    progress_->setText(text);
    progress_->show();
    later_->setEnabled(false);
    relaunch_->setEnabled(false);
}

// Ends the offer: the result replaces the progress text and the done button is all that remains.
// It sets answered_ and shows the line itself, so it also works without an earlier showProgress.
void MenuBarSpacingSheet::showResult(const QString& text)
{
    answered_ = true;
    progress_->setText(text);
    progress_->show();
    later_->hide();
    relaunch_->hide();
    done_->show();
    done_->setDefault(true);
    done_->setEnabled(true);
    done_->setFocus();
}

void MenuBarSpacingSheet::done(int result)
{
    // Closing the offer without an answer is treated as choosing the next login. The order of the
    // tests matters: answered_ is only touched on the offer page, and exchange sets it at once, so
    // a repeated close does not call onLater again.
    if (offerShown() && !std::exchange(answered_, true) && onLater)
        onLater();
    OrganizationSheet::done(result);
}

}  // namespace lilanbao
