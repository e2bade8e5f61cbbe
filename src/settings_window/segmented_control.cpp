#include "settings_window/segmented_control.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace lilanbao {

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent)
    : QWidget(parent)
    , group_(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new QToolButton(this);
        segment->setText(labels[i]);
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        group_->addButton(segment, i);
        row->addWidget(segment);
    }
    if (auto* first = group_->button(0))
        first->setChecked(true);
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedControl::segmentChosen);
}

int SegmentedControl::selectedSegment() const
{
    return group_->checkedId();
}

void SegmentedControl::setSelectedSegment(int index)
{
    if (QAbstractButton* segment = group_->button(index))
        segment->setChecked(true);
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
