#pragma once

#include "platform/platform.h"
#include "settings/store.h"

#include <QObject>
#include <QString>

namespace lilanbao {

// The one controller of the running program: owns every long-lived object and all run-time
// state, on the main thread.
class AppController final : public QObject {
    Q_OBJECT
public:
    explicit AppController(Platform& platform, QObject* parent = nullptr);

    Store& store() { return store_; }
    const Store& store() const { return store_; }

    // The one-line status text of the settings window.
    const QString& message() const { return message_; }

    // Start-up, once the event loop runs.
    void applicationDidFinishLaunching(bool showWindow);

    // Whether the program may quit now.
    bool applicationShouldTerminate();
    // Last clean-up before the event loop ends.
    void applicationWillTerminate();

public slots:
    // The one quit path (menu, signals): quits only when applicationShouldTerminate() agrees.
    void requestQuit();

private:
    void setMessage(const QString& text);

    Platform& platform_;
    Store store_;
    QString message_;
    bool terminating_ = false;
};

}  // namespace lilanbao
