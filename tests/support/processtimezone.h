#pragma once

// This process's time zone (TZ) set for a scope and put back after it: the zone local times are
// written in by SQLite's 'localtime', and read in by QDateTime.

#include <QByteArray>

#include <cstdlib>
#include <ctime>

namespace topdata::test {

class ProcessTimeZone {
public:
    explicit ProcessTimeZone(const char* zone)
        : m_had(std::getenv("TZ") != nullptr)
        , m_before(m_had ? QByteArray(std::getenv("TZ")) : QByteArray())
    {
        set(zone);
    }
    ~ProcessTimeZone()
    {
        if (m_had)
            setenv("TZ", m_before.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ProcessTimeZone(const ProcessTimeZone&) = delete;
    ProcessTimeZone& operator=(const ProcessTimeZone&) = delete;

    static void set(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool m_had;
    QByteArray m_before;
};

} // namespace topdata::test
