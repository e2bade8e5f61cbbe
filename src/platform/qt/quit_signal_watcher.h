#pragma once

#include <QObject>

class QSocketNotifier;

namespace lilanbao {

// Turns SIGINT and SIGTERM into a queued Qt signal on the main thread, so the program ends
// through its ordinary quit request instead of dying in the middle of a write.
class QuitSignalWatcher final : public QObject {
    Q_OBJECT
public:
    explicit QuitSignalWatcher(QObject* parent = nullptr);
    ~QuitSignalWatcher() override;

signals:
    void quitRequested();

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace lilanbao
