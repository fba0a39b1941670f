// One visit to one clock (Visita): its history lines, its checks and passes in order, and what the
// clock's collection calls back into. The passes themselves are in coletarelogio.cpp and
// enviacolaboradores.cpp, the store in armazemafd.cpp.

#include "app/visita.h"

#include "app/activitylog.h"
#include "app/falhas.h"
#include "clock/backends/backends.h"
#include "clock/backends/emulatortransport.h"
#include "db/controlecoleta.h"
#include "db/reservarelogio.h"
#include "db/relogios.h"

#include <QElapsedTimer>

#include <algorithm>

namespace topdata {

Visita::Visita(Database& conexao, const ClockRow& relogio, const ContextoDaVisita& contexto, Saida saida)
    : m_conexao(conexao)
    , m_relogio(relogio)
    , m_contexto(contexto)
    , m_saida(std::move(saida))
    , m_armazem(
          conexao, contexto.settings, relogio, [this](const QString& texto) { Gravalog(texto); },
          contexto.travaImportacao, &contexto.procedimentoImportacao)
{
}

bool retemRelogio(const Settings& s)
{
    const std::optional<Particao> p = leParticao(s.particao);
    return p && p->livre;
}

Visita::~Visita()
{
    devolveReserva();
}

int Visita::segundosDeReserva() const
{
    // Long enough for the longest call to a clock twice over; renewed at each request and status.
    return 2 * m_contexto.settings.tempoLimiteRelogio / 1000 + 300;
}

bool Visita::tomaReserva()
{
    const Settings& s = m_contexto.settings;
    ReservaRelogio reserva(m_conexao, s.databaseAfd, m_relogio.idrep, ReservaRelogio::donoDestaInstancia());
    QString outro;
    try {
        try {
            m_reservado = reserva.toma(segundosDeReserva(), &outro);
            // An instance of this machine that was killed holds it still: restarted, this one takes over.
            if (!m_reservado && ReservaRelogio::donoMorto(outro) && reserva.assumeDe(outro, segundosDeReserva())) {
                Gravalog(QStringLiteral("Reserva do relógio assumida da instância %1, que não roda mais").arg(outro));
                m_reservado = true;
            }
        } catch (const DbError&) {
            // The first visit on a new AFD database: the utility's own tables are made, then it tries again.
            const QString falha = ControleColeta(m_conexao, s.databaseAfd, QString()).preparaTabelas();
            try {
                m_reservado = reserva.toma(segundosDeReserva(), &outro);
            } catch (const DbError&) {
                if (!falha.isEmpty())
                    throw DbError(falha);
                throw;
            }
        }
    } catch (const DbError& e) {
        Gravalog(QStringLiteral("ALERTA: relógio %1 (%2): não foi possível reservá-lo para a visita: %3; não visitado "
                                "neste ciclo")
                     .arg(m_relogio.idrep, m_relogio.descricao, e.message()));
        return false;
    }
    if (!m_reservado)
        Gravalog(QStringLiteral("O relógio %1 (%2) está com outra instância (%3): não visitado neste ciclo")
                     .arg(m_relogio.idrep, m_relogio.descricao, outro));
    m_desdeARenovacao.start();
    return m_reservado;
}

void Visita::renovaReserva()
{
    if (!m_reservado || m_desdeARenovacao.elapsed() < qint64(segundosDeReserva()) * 1000 / 3)
        return;
    try {
        ReservaRelogio(m_conexao, m_contexto.settings.databaseAfd, m_relogio.idrep, ReservaRelogio::donoDestaInstancia())
            .toma(segundosDeReserva());
        m_desdeARenovacao.restart();
    } catch (const std::exception& e) {
        // The hold lasts on; the next request tries again, and the database's own failure shows there.
        Gravalog(QStringLiteral("Falha ao renovar a reserva do relógio: ") + mensagemDeErro(e));
    }
}

void Visita::devolveReserva()
{
    if (!m_reservado)
        return;
    m_reservado = false;
    const Settings& s = m_contexto.settings;
    try {
        ReservaRelogio(m_conexao, s.databaseAfd, m_relogio.idrep, ReservaRelogio::donoDestaInstancia())
            .libera(m_contexto.retemRelogio ? 2 * s.tempoSinc * 60 + segundosDeReserva() : 0);
    } catch (const std::exception&) {
        // Not given back: the hold ends by itself.
    }
}

void Visita::Gravalog(const QString& Entrada)
{
    if (m_falha.isEmpty())
        m_falha = motivoDeFalha(Entrada);
    const QDateTime agora = m_contexto.time.now();
    const LinhaHistorico l{agora, historyLine(agora, Entrada)};
    if (m_saida)
        m_saida(l);
    else
        m_bloco.push_back(l);
}

void Visita::linhaEmBranco()
{
    if (m_saida)
        m_saida({});
    else
        m_bloco.push_back({});
}

bool Visita::visitaRelogio()
{
    if (!tomaReserva())
        return false;
    const ClockRow& r = m_relogio;
    m_armazem.contagem() = {};
    QElapsedTimer duracao;
    duracao.start();
    Comunicando = false;
    m_falha.clear();
    m_relogiosDaVisita = std::make_shared<RelogiosDaVisita>(); // a silent clock gets one short wait per visit
    const QString verificando = QStringLiteral("Verificando: ") + r.idrep + QStringLiteral(" - ") + r.descricao;
    m_contexto.view.setStatusText(verificando);
    Gravalog(verificando);
    m_contexto.view.processEvents();
    ColetaRelogio();
    if (Comunicando)
        EnviaColaboradores();
    linhaEmBranco();
    linhaEmBranco();
    devolveReserva();
    publicaVisita(double(duracao.nsecsElapsed()) / 1e9);
    return true;
}

SdkBackendFactory Visita::sdkFactory() const
{
    if (m_contexto.sdk)
        return m_contexto.sdk;
    const Settings& s = m_contexto.settings;
    return makeSdkBackendFactory(SdkBackendOptions{s.componente, s.tempoLimiteRelogio, m_relogiosDaVisita,
                                                   std::min(s.tempoLimiteIdentificacao, s.tempoLimiteRelogio),
                                                   s.paralelismo > 1});
}

void Visita::AtualizaStatus(const QString& Status)
{
    renovaReserva();
    Relogios(m_conexao).gravaStatus(m_relogio.idrep, Status);
}

Gravacao Visita::ImportaAfd(const QString& Linha)
{
    return m_armazem.gravaLinha(Linha, true);
}

bool Visita::registroComFalha(int nsr, FalhaRegistro motivo, const QString& linha)
{
    return m_armazem.registroComFalha(nsr, motivo, linha);
}

int Visita::proximoNsrAPedir(int nsr)
{
    renovaReserva();
    return m_armazem.proximoNsrAPedir(nsr);
}

void Visita::semRegistro(int nsr)
{
    m_armazem.semRegistro(nsr);
}

void Visita::setStatusText(const QString& text)
{
    m_contexto.view.setStatusText(text);
}

void Visita::processEvents()
{
    m_contexto.view.processEvents();
}

void Visita::sleepMs(int ms)
{
    m_contexto.time.sleepMs(ms);
}

void Visita::publicaVisita(double segundos)
{
    Figuras* figuras = m_contexto.figuras;
    if (!figuras)
        return;
    try {
        figuras->fimDaVisita(situacaoParaOPainel(m_conexao, m_contexto.settings.databaseAfd, *figuras, m_relogio,
                                                 m_armazem.contagem().gravados),
                             QDateTime::currentDateTime(), segundos, m_armazem.contagem());
    } catch (const std::exception& e) {
        Gravalog(QStringLiteral("Painel: a situação do relógio não pôde ser lida: ") + mensagemDeErro(e));
    }
}

} // namespace topdata
