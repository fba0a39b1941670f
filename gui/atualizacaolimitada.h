#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace topdata {

// Puts what a window was told on screen at most once per interval. A request is applied at once
// when the last application is older than the interval; otherwise one single-shot timer applies
// it when the interval ends, with whatever is latest by then. So a collection that changes the
// status line for every record redraws it a few tens of times a second, and the last change
// always ends up shown once the event loop runs.
class AtualizacaoLimitada final : public QObject {
public:
    static constexpr int kIntervaloPadraoMs = 33; // about 30 per second

    AtualizacaoLimitada(std::function<void()> aplica, QObject* parent, int intervaloMs = kIntervaloPadraoMs);

    void pede();           // something changed: apply now or at the end of the interval
    void aplicaAgora();    // apply now, whatever the interval says
    void aplicaPendente(); // apply now what is waiting for the end of the interval, if anything

    int aplicacoes() const { return m_aplicacoes; } // how many times it applied (for tests)
    // The milliseconds clock the interval is measured on; tests set one of their own.
    void setRelogio(std::function<qint64()> relogioMs) { m_relogioMs = std::move(relogioMs); }

private:
    std::function<void()> m_aplica;
    std::function<qint64()> m_relogioMs;
    QTimer m_timer;
    int m_intervaloMs;
    qint64 m_ultima = 0;
    bool m_aplicou = false;
    int m_aplicacoes = 0;
};

} // namespace topdata
