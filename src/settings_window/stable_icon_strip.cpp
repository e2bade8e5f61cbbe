/*
 * Lays out a row of child widgets by hand, without a QLayout, using widths stored in a map at
 * insertion rather than the children's current size hints. Changes to spacing, insets, children or
 * recorded widths end in the same two steps: updateGeometry() tells the parent layout that the
 * size hint may differ, and layoutChildren() places the shown children again. Both the hint and
 * the placing read shownViews() and recordedWidth(), so they agree on who takes room.
 */
#include "settings_window/stable_icon_strip.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace lilanbao {

StableIconStrip::StableIconStrip(QWidget* parent)
    : QWidget(parent)
{
}

void StableIconStrip::setSpacing(double spacing)
{
    spacing_ = spacing;
    updateGeometry();
    layoutChildren();
}

void StableIconStrip::setEdgeInsets(QMargins insets)
{
    edgeInsets_ = insets;
    updateGeometry();
    layoutChildren();
}

// A view already in the row is moved: it is taken out first, and `index` counts in the row without
// it. With A, B, C, inserting A at 2 finds two views left and appends, giving B, C, A. A negative
// index appends too.
void StableIconStrip::insertArrangedSubview(QWidget* view, int index)
{
    if (!view)
        return;
    std::erase(views_, QPointer<QWidget>(view));
    view->setParent(this);
    widths_[view] = view->sizeHint().width();
    if (index >= 0 && index < static_cast<int>(views_.size()))
        views_.insert(views_.begin() + index, view);
    else
        views_.push_back(view);
    if (!view->isHidden())
        view->show();
    updateGeometry();
    layoutChildren();
}

// Views that were never inserted are ignored, so no stray width gets recorded.
void StableIconStrip::remeasure(QWidget* view)
{
    if (!view || !widths_.contains(view))
        return;
    widths_[view] = view->sizeHint().width();
    updateGeometry();
    layoutChildren();
}

double StableIconStrip::recordedWidth(const QWidget* view) const
{
    const auto found = widths_.find(view);
    return found != widths_.end() ? found->second : 0;
}

std::vector<QWidget*> StableIconStrip::shownViews() const
{
    std::vector<QWidget*> shown;
    // A destroyed child leaves a null QPointer and is skipped. isHidden() is used rather than
    // isVisible(), because the latter is false for every child while the window itself is not
    // shown yet.
    for (const QPointer<QWidget>& view : views_)
        if (view && !view->isHidden())
            shown.push_back(view);
    return shown;
}

QSize StableIconStrip::sizeHint() const
{
    const auto shown = shownViews();
    double width = edgeInsets_.left() + edgeInsets_.right();
    for (const QWidget* view : shown)
        width += recordedWidth(view);
    // The maximum keeps the unsigned subtraction from wrapping when nothing is shown. Widths 20,
    // 20 and 30 with spacing 8 and no insets give 70 + 16 = 86.
    width += spacing_ * static_cast<double>(std::max<std::size_t>(shown.size(), 1) - 1);
    return {static_cast<int>(std::ceil(width)), QWidget::sizeHint().height()};
}

void StableIconStrip::layoutChildren()
{
    double x = edgeInsets_.left();
    const double available = height() - edgeInsets_.top() - edgeInsets_.bottom();
    for (QWidget* view : shownViews()) {
        const double w = recordedWidth(view);
        // Insets limit the height, but the child is centred in the full height: in a strip 40 high
        // with insets of 4, a child wanting 50 gets 32 and stands at 4. Insets larger than the
        // strip give a height of 0.
        const double h = std::min<double>(available, view->sizeHint().height());
        view->setGeometry(static_cast<int>(std::lround(x)), static_cast<int>(std::lround((height() - h) / 2)),
                          static_cast<int>(std::lround(w)), static_cast<int>(std::lround(std::max(0.0, h))));
        x += w + spacing_;
    }
}

void StableIconStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

bool StableIconStrip::event(QEvent* event)
{
    // A child shown or hidden changes what takes room.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        layoutChildren();
    }
    return QWidget::event(event);
}

}  // namespace lilanbao
