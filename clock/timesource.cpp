/*
 * Supplies the process-wide time source, one stateless object built on first use, whose sleep
 * blocks the calling thread.
 */
#include "clock/timesource.h"

#include <QThread>

namespace topdata {

namespace {
class SystemTime final : public TimeSource {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void sleepMs(int ms) override { QThread::msleep(ms); }
};
} // namespace

TimeSource& TimeSource::system()
{
    static SystemTime time;
    return time;
}

} // namespace topdata
