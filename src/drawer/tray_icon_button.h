#pragma once

#include <QToolButton>

namespace lilanbao {

// An icon button of the drawer grid: image only, rounded, tinted while the pointer is over it,
// ringed while it has the keyboard focus; Space and Return open it.
class TrayIconButton final : public QToolButton {
    Q_OBJECT
public:
    explicit TrayIconButton(QWidget* parent = nullptr);

    bool hovered() const { return hovered_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool hovered_ = false;
};

}  // namespace lilanbao
