#pragma once

#include <QDateTime>

namespace topdata {

// Local time and millisecond sleeps, injected so tests of timer-driven code do not wait.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual QDateTime now() const = 0;
    virtual void sleepMs(int ms) = 0;

    static TimeSource& system(); // the real clock and QThread::msleep
};

} // namespace topdata
