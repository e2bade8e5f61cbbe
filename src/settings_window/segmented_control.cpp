#include "settings_window/segmented_control.h"

#include "platform/qt/accessible_role.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <algorithm>

namespace lilanbao {
namespace {

// One segment: the selected one is filled with the accent colour, the others with the button
// colour; keyboard focus shows as a ring in the accent colour. Colours are taken from the palette
// at paint time, so the control follows a change of appearance.
class Segment final : public QToolButton {
public:
    explicit Segment(const QString& text, QWidget* parent)
        : QToolButton(parent)
    {
        setText(text);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override
    {
        const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
        return {text.width() + 18, std::max(text.height() + 8, 22)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QRectF face = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        QPainterPath shape;
        shape.addRoundedRect(face, 5, 5);
        QColor fill = isChecked() ? palette().color(group, QPalette::Highlight) : palette().color(group, QPalette::Button);
        if (isDown())
            fill = fill.darker(115);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(palette().color(group, QPalette::Mid), 1));
        painter.drawPath(shape);
        if (hasFocus()) {
            QPainterPath ring;
            ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6.5, 6.5);
            QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
            accent.setAlphaF(0.8f);
            painter.setPen(QPen(accent, 2));
            painter.drawPath(ring);
        }
        painter.setPen(palette().color(group, isChecked() ? QPalette::HighlightedText : QPalette::ButtonText));
        painter.drawText(face, Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
};

}  // namespace

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent)
    : QWidget(parent)
    , group_(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_->setExclusive(true);
    // Read as page tabs: choosing one is heard as leaving the other.
    giveAccessibleRole(*this, QAccessible::PageTabList);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new Segment(labels[i], this);
        giveAccessibleRole(*segment, QAccessible::PageTab);
        group_->addButton(segment, i);
        row->addWidget(segment);
    }
    if (auto* first = group_->button(0))
        first->setChecked(true);
    // Toggled, not clicked: an accessibility toggle, like a click or Space, chooses a segment.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on && !selecting_)
            emit segmentChosen(id);
    });
}

int SegmentedControl::selectedSegment() const
{
    return group_->checkedId();
}

void SegmentedControl::setSelectedSegment(int index)
{
    if (QAbstractButton* segment = group_->button(index)) {
        selecting_ = true;
        segment->setChecked(true);
        selecting_ = false;
    }
}

int SegmentedControl::segmentCount() const
{
    return static_cast<int>(group_->buttons().size());
}

QString SegmentedControl::label(int index) const
{
    const QAbstractButton* segment = group_->button(index);
    return segment ? segment->text() : QString();
}

}  // namespace lilanbao
