#pragma once

#include <QLabel>

namespace lilanbao {

// Says a short text to a screen reader without moving the focus: what an action the person took
// came to ("已导出…", "已刷新…"). AT-SPI has no announcement in Qt 6.4's bridge, so this is a
// notification that shows again for each text, which a screen reader speaks as it appears; it
// takes no room and draws nothing.
class Announcer final : public QLabel {
    Q_OBJECT
public:
    explicit Announcer(QWidget* parent);

    void announce(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace lilanbao
