#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QAbstractItemView;
class QFileDialog;
class QModelIndex;

namespace lilanbao {

// In a panel that picks application bundles, a bundle is one item, as the Finder shows it: a
// double-click or Return on an ".app" chooses it and closes the panel, where Qt would open it
// as a folder. Plain folders still open. Lives as long as its panel.
class BundleChoice final : public QObject {
    Q_OBJECT
public:
    static void install(QFileDialog& panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BundleChoice(QFileDialog& panel);
    // Chooses the bundle at `index` of a panel's view; false when it is no bundle.
    bool choose(const QModelIndex& index);

    QFileDialog& panel_;
    // Its list and detail views, found once: events reach the filter while the panel is torn down.
    std::vector<QPointer<QAbstractItemView>> views_;
};

}  // namespace lilanbao
