/*
 * Shows collected icons as a grid of named buttons, with filter tabs above and a footer below.
 * Data enters through update(), which gives it to the model and calls redraw() only when the model
 * reports a change. redraw() brings the tabs, a reusable pool of cells, the texts and the Tab
 * order into line with the model, then layoutContent() places every child by hand, since no Qt
 * layout is used. Picking a tab changes the model's selection and goes through update() again with
 * the model's own data. Clicks leave as signals, so nothing is opened or edited here.
 */
#include "drawer/collection_drawer.h"

#include "drawer/tray_icon_button.h"
#include "platform/qt/plain_text.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace lilanbao {
namespace {

QFont systemFont(int pixelSize)
{
    // The family is the application's default. The size is in pixels, not points, so the text
    // keeps to the fixed pixel heights that layoutContent() gives its labels and buttons.
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

QToolButton* footerButton(QWidget* parent, const QString& title, const QString& tip)
{
    // The parent owns the button. The tip doubles as the accessible name because the title can be
    // a bare symbol such as ⚙, or still empty, and would tell a screen reader nothing.
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setAutoRaise(true);
    button->setFont(systemFont(11));
    button->setToolTip(plainToolTip(tip));
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// What each icon's button is called: its application, and where the application has more than
// one icon here, the icon's title too, numbered when titles repeat; no two buttons share a name.
std::vector<std::string> buttonNames(const std::vector<BarItemPtr>& items)
{
    // Both counts must be complete before the first name is made, because the first of several
    // equal titles already needs its number.
    std::map<std::string, int> perOwner;
    std::map<std::pair<std::string, std::string>, int> perTitle;
    for (const BarItemPtr& item : items) {
        ++perOwner[item->owner];
        ++perTitle[{item->owner, item->title}];
    }
    std::map<std::pair<std::string, std::string>, int> seen;
    std::vector<std::string> names;
    for (const BarItemPtr& item : items) {
        std::string name = item->owner;
        // For an owner A with the titles Wi, Wi and VPN the names are "A · Wi（1）", "A · Wi（2）" and
        // "A · VPN". An owner with a single icon here keeps its plain name, whatever the title.
        if (perOwner[item->owner] > 1) {
            const std::pair key{item->owner, item->title};
            if (!item->title.empty() && item->title != item->owner)
                name += " · " + item->title;
            if (perTitle[key] > 1 || item->title.empty() || item->title == item->owner)
                name += "（" + std::to_string(++seen[key]) + "）";
        }
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

CollectionDrawer::CollectionDrawer(QWidget* parent)
    : QWidget(parent)
{
    // Made without a parent: the scroll area takes ownership in setWidget() below. Expanding and
    // scroll buttons are off so that the bar keeps its natural width and the scroll area moves it
    // when there are too many tabs.
    tabs_ = new QTabBar();
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(false);
    tabs_->setFocusPolicy(Qt::TabFocus);  // the arrow keys then switch tabs
    tabs_->installEventFilter(this);
    // currentChanged also fires while redraw() removes, adds and selects tabs. The flag keeps
    // those signals from re-entering update() and redraw() halfway through a rebuild.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (!updatingTabs_)
            filterChanged(index);
    });

    tabsScroll_ = new QScrollArea(this);
    tabsScroll_->setWidget(tabs_);
    tabsScroll_->setFrameShape(QFrame::NoFrame);
    tabsScroll_->setWidgetResizable(false);
    tabsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tabsScroll_->viewport()->setAutoFillBackground(false);
    tabsScroll_->setFocusPolicy(Qt::NoFocus);  // the tabs and the icons inside take the focus

    grid_ = new DrawerGrid();
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(grid_);
    grid_->setAutoFillBackground(false);  // setWidget turned it on; the panel's surface shows through
    scroll_->setFrameShape(QFrame::NoFrame);
    // The scroller must not resize the grid: layoutContent() gives it its full height, and the
    // part beyond the viewport is what scrolls.
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid keeps its full width: like an overlay scroller, scrolling takes no room.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setFocusPolicy(Qt::NoFocus);

    summary_ = plainLabel(new QLabel(this));
    summary_->setFont(systemFont(11));
    summary_->setForegroundRole(QPalette::PlaceholderText);

    edit_ = footerButton(this, QStringLiteral("编辑分组…"), QStringLiteral("编辑分组"));
    connect(edit_, &QToolButton::clicked, this, &CollectionDrawer::editGroupsRequested);
    // The title stays empty until redraw() fills it from the model, which also decides whether the
    // button is visible.
    arrivals_ = footerButton(this, QString(), QStringLiteral("整理新图标"));
    tintArrivals();
    connect(arrivals_, &QToolButton::clicked, this, &CollectionDrawer::arrivalsRequested);
    settings_ = footerButton(this, QStringLiteral("⚙"), QStringLiteral("设置理栏宝"));
    connect(settings_, &QToolButton::clicked, this, &CollectionDrawer::settingsRequested);

    empty_ = new QLabel(QStringLiteral("还没有收纳图标"), grid_);
    empty_->setFont(systemFont(12));
    empty_->setForegroundRole(QPalette::PlaceholderText);

    // This has to come last, as redraw() touches every child made above. It announces a size but
    // does not apply it, so the first resize is done here.
    redraw();
    resize(sizeHint());
}

void CollectionDrawer::setIconPainter(IconPainter painter)
{
    // Nothing is painted here. Forgetting the remembered icons makes each cell that has one differ
    // from its item, so the next redraw() paints it with the new painter.
    iconPainter_ = std::move(painter);
    for (Cell& cell : cells_)
        cell.icon.reset();
}

void CollectionDrawer::changeEvent(QEvent* event)
{
    // The highlight colour was copied into the button's own palette and would not follow a change
    // of theme, so it is copied again.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tintArrivals();
}

void CollectionDrawer::tintArrivals()
{
    QPalette tinted = arrivals_->palette();
    tinted.setColor(QPalette::ButtonText, palette().color(QPalette::Highlight));
    arrivals_->setPalette(tinted);
}

QSize CollectionDrawer::sizeHint() const
{
    // The model alone decides the size, and fractions are cut off. The children cannot contribute,
    // since no layout manager measures them.
    return {static_cast<int>(model_.targetWidth()), static_cast<int>(model_.height())};
}

TrayIconButton* CollectionDrawer::cellButton(std::size_t index) const
{
    // The pool never shrinks, so an index past the displayed icons can still return the button of
    // a hidden cell. Null means that no cell was ever made for it.
    return index < cells_.size() ? cells_[index].button : nullptr;
}

QLabel* CollectionDrawer::cellLabel(std::size_t index) const
{
    return index < cells_.size() ? cells_[index].label : nullptr;
}

void CollectionDrawer::update(std::vector<BarItemPtr> items, CollectionOrganization organization,
                              std::map<std::string, std::string> groupKeys, int pending, double maxWidth, std::vector<BarItemPtr> overflow)
{
    // When the model reports no change, the widgets stay untouched, which keeps repeated scans
    // cheap.
    if (model_.update(std::move(items), std::move(organization), std::move(groupKeys), pending, maxWidth, std::move(overflow)))
        redraw();
}

void CollectionDrawer::redraw()
{
    ++redraws_;

    // Tabs are rebuilt only when their ids or group names changed.
    const std::vector<std::string> labels = model_.tabLabels();
    // The count is compared first, so the loop can index the labels by tab position without
    // running past their end.
    bool same = tabs_->count() == static_cast<int>(labels.size());
    for (int i = 0; same && i < tabs_->count(); ++i)
        same = tabs_->tabText(i) == q(labels[static_cast<std::size_t>(i)]);
    updatingTabs_ = true;
    if (!same) {
        while (tabs_->count() > 0)
            tabs_->removeTab(0);
        for (const std::string& label : labels)
            tabs_->addTab(q(label));
        tabs_->adjustSize();
    }
    // Set even when the tabs were kept, and after any rebuild, because removing and adding tabs
    // moves the current index by itself.
    tabs_->setCurrentIndex(static_cast<int>(model_.selectedTab()));
    updatingTabs_ = false;

    const std::vector<BarItemPtr>& displayed = model_.displayed();
    // Cells are only ever added, never deleted or reordered. A cell's place in the pool is
    // therefore its place in the displayed list for good.
    while (cells_.size() < displayed.size()) {
        auto* container = new QWidget(grid_);
        auto* button = new TrayIconButton(container);
        auto* label = plainLabel(new QLabel(container));
        label->setFont(systemFont(10));
        label->setAlignment(Qt::AlignCenter);
        const int tag = static_cast<int>(cells_.size());
        // The click carries the position, not the item. The same button shows other icons after
        // later updates, and openItem() looks up whichever is there at that moment.
        connect(button, &QToolButton::clicked, this, [this, tag, button] { openItem(tag, button); });
        button->installEventFilter(this);
        // The -1 matches no label width, so the first layout of a new cell always sets its text.
        cells_.push_back({container, button, label, {}, std::nullopt, false, {}, {}, {}, -1, {}});
    }
    const std::vector<std::string> names = buttonNames(displayed);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        Cell& cell = cells_[i];
        // Surplus cells are kept for reuse but let go of their pictures. With the icon forgotten,
        // a cell that is needed again is painted afresh.
        if (i >= displayed.size()) {
            cell.container->hide();
            if (cell.painted || cell.icon)
                cell.button->setIcon(QIcon());
            cell.icon.reset();
            cell.painted = false;
            continue;
        }
        const BarItem& item = *displayed[i];
        // Icons compare by identity, so an icon drawn once is not drawn again for the next scan.
        const bool paints = item.icon && iconPainter_;
        if (cell.icon != item.icon || cell.painted != paints) {
            cell.button->setIcon(paints ? QIcon(iconPainter_(*item.icon, 32)) : QIcon());
            cell.icon = item.icon;
            cell.painted = paints;
        }
        // Each text is remembered beside its widget, here and below, so a redraw with the same
        // data calls no setters.
        if (QString toolTip = plainToolTip(q(item.owner + " · " + item.title)); toolTip != cell.toolTip) {
            cell.button->setToolTip(toolTip);
            cell.toolTip = std::move(toolTip);
        }
        if (QString accessibleName = q("打开 " + names[i]); accessibleName != cell.accessibleName) {
            cell.button->setAccessibleName(accessibleName);
            cell.accessibleName = std::move(accessibleName);
        }
        if (QString name = q(item.owner); name != cell.name) {
            // Only the name is stored here. The label's visible text is set in layoutContent(),
            // once the width to cut it to is known.
            cell.name = std::move(name);
            cell.label->setToolTip(plainToolTip(cell.name));
            cell.label->setAccessibleName(cell.name);  // whole, though the label may show it cut
        }
        // Needed for new cells too: a child added to a parent that is already visible stays hidden
        // until it is shown.
        cell.container->show();
    }

    empty_->setVisible(displayed.empty());
    empty_->setText(q(model_.emptyText()));
    summary_->setText(q(model_.summaryText()));
    arrivals_->setText(q(model_.arrivalsTitle()));
    arrivals_->setVisible(model_.pendingCount() != 0);

    // Tab walks the tabs, the icons in order, then the footer.
    QWidget* previous = tabs_;
    // setTabOrder() links only one pair at a time, so the chain must be built from front to back.
    // Hidden cells are left out of it.
    for (std::size_t i = 0; i < cells_.size() && i < displayed.size(); ++i) {
        QWidget::setTabOrder(previous, cells_[i].button);
        previous = cells_[i].button;
    }
    for (QWidget* footer : {static_cast<QWidget*>(arrivals_), static_cast<QWidget*>(edit_), static_cast<QWidget*>(settings_)}) {
        QWidget::setTabOrder(previous, footer);
        previous = footer;
    }

    updateGeometry();
    // Called directly because no resize event comes when the new content has the same size. The
    // signal goes out last, so its listeners find the children already placed.
    layoutContent();
    emit sizeChanged(sizeHint());
}

void CollectionDrawer::focusFirstItem()
{
    if (!model_.displayed().empty() && !cells_.empty())
        cells_.front().button->setFocus(Qt::TabFocusReason);
    else
        tabs_->setFocus(Qt::TabFocusReason);
}

bool CollectionDrawer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Down from the tabs goes into the icons, as Up from their first row comes back.
    if (watched == tabs_) {
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier && !model_.displayed().empty() && !cells_.empty()) {
            cells_.front().button->setFocus(Qt::TabFocusReason);
            scroll_->ensureWidgetVisible(cells_.front().container);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // A widget that is not a cell button leaves the index at the pool's size, which the check
    // below passes on together with hidden cells.
    std::size_t index = 0;
    while (index < cells_.size() && cells_[index].button != watched)
        ++index;
    const std::size_t shown = model_.displayed().size();
    if (index >= shown || key->modifiers() != Qt::NoModifier)
        return QWidget::eventFilter(watched, event);
    // The arrow keys move through the grid; up from the first row reaches the tabs.
    const auto columns = static_cast<std::size_t>(std::max(model_.columns(), 1));
    std::optional<std::size_t> next;
    switch (key->key()) {
    case Qt::Key_Left:
        // Left and Right follow the list, not the row: with 4 columns, Left from icon 4 goes to
        // icon 3 at the end of the row above.
        if (index > 0)
            next = index - 1;
        break;
    case Qt::Key_Right:
        if (index + 1 < shown)
            next = index + 1;
        break;
    case Qt::Key_Up:
        if (index >= columns)
            next = index - columns;
        else
            tabs_->setFocus(Qt::TabFocusReason);
        break;
    case Qt::Key_Down:
        // With 10 icons in 4 columns, Down from 5 reaches 9, but Down from 6 would need 10 and
        // stays put.
        if (index + columns < shown)
            next = index + columns;
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    if (next) {
        cells_[*next].button->setFocus(Qt::TabFocusReason);
        scroll_->ensureWidgetVisible(cells_[*next].container);
    }
    // An arrow at the edge of the grid is consumed as well. Passed on, it would reach the button's
    // own arrow handling, which moves the focus by its own rules.
    return true;
}

void CollectionDrawer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void CollectionDrawer::layoutContent()
{
    // Positions are measured from the top here; the footer sits 38 points above the bottom.
    const int w = width();
    const int h = height();
    const double gridHeight = model_.gridHeight();
    // Only the viewport is capped. The grid keeps its full height below, and the difference is
    // what can be scrolled.
    const int visibleGrid = static_cast<int>(std::min(gridHeight, DrawerModel::maxVisibleGridHeight));

    tabsScroll_->setGeometry(12, 10, w - 24, 30);
    // Anchored to the footer: with h = 300 and 128 visible points the grid runs from 134 to 262.
    // Extra height opens between the tabs and the grid.
    scroll_->setGeometry(12, h - 38 - visibleGrid, w - 24, visibleGrid);
    // No scroll bars take room, so the grid is as wide as its scroller even before the scroller
    // has been laid out (a hidden panel lays out lazily).
    const int gridWidth = w - 24;
    grid_->resize(gridWidth, static_cast<int>(gridHeight));

    const int columns = model_.columns();
    const double t = (gridWidth - 4.0) / columns;
    for (std::size_t i = 0; i < cells_.size() && i < model_.displayed().size(); ++i) {
        const int column = static_cast<int>(i) % columns;
        const int row = static_cast<int>(i) / columns;
        Cell& cell = cells_[i];
        // Each left edge is rounded from the exact column width, so errors do not add up. For w =
        // 330 and 4 columns, t is 75.5: cells start at 0, 76, 151 and 227, each 75 wide, and none
        // overlap.
        cell.container->setGeometry(static_cast<int>(std::lround(t * column)), 64 * row, static_cast<int>(t), 64);
        // Within the 64-point cell the button spans 5 to 41 and the label 44 to 61.
        cell.button->setGeometry(static_cast<int>((t - 36) / 2), 64 - 23 - 36, 36, 36);
        cell.label->setGeometry(1, 64 - 3 - 17, static_cast<int>(t) - 2, 17);
        // Eliding measures the text glyph by glyph: done again only when the name, the width or
        // the font changed.
        const int width = cell.label->width();
        if (cell.elidedName != cell.name || cell.elidedWidth != width || cell.elidedFont != cell.label->font()) {
            cell.label->setText(cell.label->fontMetrics().elidedText(cell.name, Qt::ElideRight, width));
            cell.elidedName = cell.name;
            cell.elidedWidth = width;
            cell.elidedFont = cell.label->font();
        }
    }
    empty_->setGeometry(12, 20, gridWidth - 24, 20);

    summary_->setGeometry(13, h - 10 - 18, 160, 18);
    // The footer buttons hang from the right edge: settings starts at w - 35, edit ends at w - 39
    // and arrivals ends at w - 116. The summary ends at 173, so a change to either side must keep
    // w - 188 at or beyond that.
    settings_->setGeometry(w - 35, h - 6 - 24, 24, 24);
    edit_->setGeometry(w - 115, h - 7 - 23, 76, 23);
    arrivals_->setGeometry(w - 188, h - 7 - 23, 72, 23);
}

void CollectionDrawer::filterChanged(int index)
{
    // QTabBar reports -1 when no tab is current, and the cast to an unsigned index would turn that
    // into a huge number.
    if (index < 0 || !model_.selectTab(static_cast<std::size_t>(index)))
        return;
    // The model's own data goes back in so that it filters again for the new tab. update() takes
    // its arguments by value, so the model is not overwritten from its own members.
    update(model_.source(), model_.organization(), model_.groupKeys(), model_.pendingCount(), model_.targetWidth(), model_.overflow());
}

void CollectionDrawer::openItem(int tag, QWidget* button)
{
    // The tag is checked at the time of the click, since the list may be shorter than when the
    // cell was made.
    if (tag >= 0 && static_cast<std::size_t>(tag) < model_.displayed().size())
        emit openRequested(model_.displayed()[static_cast<std::size_t>(tag)], button);
}

}  // namespace lilanbao
