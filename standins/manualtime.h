#pragma once

// A time source set by hand: now() is what it was set to, and a sleep waits for nothing but is
// added up, so code driven by a timer runs at once and a test reads what it asked for.

#include "clock/timesource.h"

#include <atomic>

namespace topdata {

class ManualTime final : public TimeSource {
public:
    QDateTime now() const override { return current; }
    void sleepMs(int ms) override { slept += ms; }

    QDateTime current{QDate(2026, 12, 15), QTime(9, 31, 7, 250)};
    std::atomic<qint64> slept{0}; // clocks worked on side by side sleep from their own threads
};

} // namespace topdata
