#pragma once

#include <QObject>

namespace lilanbao::virtualmac {

class VirtualMac;

// Tells the virtual Mac which of this program's windows are on screen (the strip and popups
// aside) whenever one is shown or hidden, as the window server would know them.
class WindowReporter final : public QObject {
    Q_OBJECT
public:
    WindowReporter(VirtualMac& mac, QObject* strip, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report();

    VirtualMac& mac_;
    QObject* strip_;
    bool pending_ = false;
};

}  // namespace lilanbao::virtualmac
