#pragma once

#include <QLabel>

namespace lilanbao {

// A one-line label that ends in "…" when its text does not fit, instead of being clipped;
// text() stays the whole text and the tool tip shows it while it is cut.
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as shown at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateToolTip();
};

}  // namespace lilanbao
