#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace lilanbao::testing {

// Runs the event loop until `done` holds or `milliseconds` pass; whether it held. For waiting on
// real time in in-process tests, never for timing asserts.
inline bool processEventsUntil(const std::function<bool()>& done, int milliseconds = 8000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace lilanbao::testing
