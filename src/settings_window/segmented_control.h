#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace lilanbao {

// A row of joined, mutually exclusive segments; exactly one is selected.
class SegmentedControl final : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& labels, QWidget* parent = nullptr);

    int selectedSegment() const;
    void setSelectedSegment(int index);
    int segmentCount() const;
    QString label(int index) const;

signals:
    // A person chose a segment (not emitted by setSelectedSegment).
    void segmentChosen(int index);

private:
    QButtonGroup* group_;
    bool selecting_ = false;  // set while setSelectedSegment changes the selection
};

}  // namespace lilanbao
