#pragma once

// The event pump of a collection run without the main window: pending events run, sleeps sleep.
// A program derives its own store from it (the tool prints each line, the benchmark drops them).

#include "clock/clockview.h"
#include "clock/timesource.h"

namespace topdata {

class PumpingCollectionHost : public DestinoDaColeta {
public:
    explicit PumpingCollectionHost(TimeSource& time = TimeSource::system())
        : m_time(time)
    {
    }

    void AtualizaStatus(const QString&) override {}
    void setStatusText(const QString& text) override { m_status = text; }
    void processEvents() override;
    void sleepMs(int ms) override { m_time.sleepMs(ms); }

    const QString& statusText() const { return m_status; }

private:
    TimeSource& m_time;
    QString m_status;
};

} // namespace topdata
