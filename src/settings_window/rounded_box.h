#pragma once

#include <QFrame>

namespace lilanbao {

// A box drawn in the palette's base colour with a faint border and round corners; the colours
// are taken at paint time, so the box follows a change of appearance.
class RoundedBox final : public QFrame {
    Q_OBJECT
public:
    explicit RoundedBox(QWidget* parent = nullptr);

    static constexpr double cornerRadius = 13;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace lilanbao
