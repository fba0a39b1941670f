/*
 * Rate-limits a callback: a request either runs it at once or arms one timer, and both paths end
 * in aplicaAgora, which restarts the interval.
 */
#include "gui/atualizacaolimitada.h"

#include <QElapsedTimer>

namespace topdata {

namespace {

qint64 relogioMonotonico()
{
    static QElapsedTimer desdeInicio = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return desdeInicio.elapsed();
}

} // namespace

AtualizacaoLimitada::AtualizacaoLimitada(std::function<void()> aplica, QObject* parent, int intervaloMs)
    : QObject(parent)
    , m_aplica(std::move(aplica))
    , m_relogioMs(relogioMonotonico)
    , m_intervaloMs(intervaloMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &AtualizacaoLimitada::aplicaAgora);
}

void AtualizacaoLimitada::pede()
{
    if (m_timer.isActive())
        return; // the scheduled application shows the latest
    const qint64 passou = m_relogioMs() - m_ultima;
    // m_ultima starts at 0, so without m_aplicou a first request at 5 ms would wait; later, 10 ms
    // into a 33 ms interval, the timer gets 23.
    if (!m_aplicou || passou >= m_intervaloMs || passou < 0)
        aplicaAgora();
    else
        m_timer.start(static_cast<int>(m_intervaloMs - passou));
}

void AtualizacaoLimitada::aplicaPendente()
{
    if (m_timer.isActive())
        aplicaAgora();
}

void AtualizacaoLimitada::aplicaAgora()
{
    m_timer.stop();
    // Recorded before the callback runs, so a pede() made inside it is measured from this
    // application.
    m_aplicou = true;
    m_ultima = m_relogioMs();
    ++m_aplicacoes;
    m_aplica();
}

} // namespace topdata
