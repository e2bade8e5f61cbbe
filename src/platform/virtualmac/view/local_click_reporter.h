#pragma once

#include <QObject>

namespace lilanbao::virtualmac {

class Session;

// Reports mouse-down events in this program's own windows to the session, whose local event
// monitors then see them; clicks on the menu bar strip belong to the system, not to the program.
// Pointer movements in those windows go to the session's pointer monitors (the strip reports
// its own).
class LocalClickReporter final : public QObject {
    Q_OBJECT
public:
    LocalClickReporter(Session& session, QObject* strip, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Session& session_;
    QObject* strip_;
};

}  // namespace lilanbao::virtualmac
