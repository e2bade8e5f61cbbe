#include "platform/qt/quit_signal_watcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lilanbao {
namespace {

// [0] is read on the main thread, [1] is written by the signal handler (self-pipe pattern:
// a handler may do nothing but an async-signal-safe write).
int signalSockets[2] = {-1, -1};

extern "C" void forwardQuitSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalSockets[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

QuitSignalWatcher::QuitSignalWatcher(QObject* parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    ::fcntl(signalSockets[1], F_SETFL, O_NONBLOCK);
    ::fcntl(signalSockets[0], F_SETFL, O_NONBLOCK);

    notifier_ = new QSocketNotifier(signalSockets[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignalWatcher::drain);

    struct sigaction action {};
    action.sa_handler = forwardQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    // A parent may hand down a mask that blocks these (some job runners and service managers
    // do); the program must still hear them.
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    ::pthread_sigmask(SIG_UNBLOCK, &quitSignals, nullptr);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    for (int& fd : signalSockets) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void QuitSignalWatcher::drain()
{
    // One byte per signal: two signals in quick succession are two requests (the second ends a
    // refused quit), not one.
    char buffer[16];
    ssize_t received = 0;
    while ((received = ::read(signalSockets[0], buffer, sizeof buffer)) > 0)
        for (ssize_t i = 0; i < received; ++i)
            emit quitRequested();
}

}  // namespace lilanbao
