#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <map>
#include <vector>

namespace lilanbao {

// A single row of child widgets, each kept at the width it had when it was inserted, so the
// row does not jitter when a child's content changes. Hidden children take no room.
class StableIconStrip final : public QWidget {
    Q_OBJECT
public:
    explicit StableIconStrip(QWidget* parent = nullptr);

    double spacing() const { return spacing_; }
    void setSpacing(double spacing);
    QMargins edgeInsets() const { return edgeInsets_; }
    void setEdgeInsets(QMargins insets);

    // Records the widget's fitting width now, inserts it before the child at `index` (appends
    // when `index` is past the end) and lays the row out again.
    void insertArrangedSubview(QWidget* view, int index);
    // Records the widget's fitting width again, for a child whose content changed on purpose.
    void remeasure(QWidget* view);
    const std::vector<QPointer<QWidget>>& arrangedSubviews() const { return views_; }
    double recordedWidth(const QWidget* view) const;

    // Width: the recorded widths of the shown children, the insets and the gaps between them.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Places the shown children left to right, each vertically centred.
    void layoutChildren();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<QWidget*> shownViews() const;

    double spacing_ = 8;
    QMargins edgeInsets_;
    std::vector<QPointer<QWidget>> views_;
    std::map<const QWidget*, double> widths_;
};

}  // namespace lilanbao
