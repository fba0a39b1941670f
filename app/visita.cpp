// One visit to one clock (Visita): its history lines, its checks and passes in order, and what the
// clock's collection calls back into. The passes themselves are in coletarelogio.cpp and
// enviacolaboradores.cpp, the store in armazemafd.cpp.

#include "app/visita.h"

#include "app/activitylog.h"
#include "app/falhas.h"
#include "clock/backends/backends.h"
#include "clock/backends/emulatortransport.h"
#include "db/controlecoleta.h"
#include "db/relogios.h"
#include "db/reservarelogio.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace topdata {

Visita::Visita(Database& conexao, const CadastroRelogio& relogio, const ContextoDaVisita& contexto, Saida saida)
    : m_conexao(conexao)
    , m_relogio(relogio)
    , m_contexto(contexto)
    , m_saida(std::move(saida))
    , m_armazem(
          conexao, contexto.settings, relogio, [this](const Mensagem& m) { Gravalog(m); }, contexto.travaImportacao,
          &contexto.procedimentoImportacao)
    , m_relogios(conexao)
{
}

Visita::~Visita()
{
    devolveReserva();
}

int Visita::segundosDeReserva() const
{
    return topdata::segundosDeReserva(m_contexto.settings);
}

bool Visita::tomaReserva()
{
    const Settings& s = m_contexto.settings;
    const QString dono = ReservaRelogio::donoDestaInstancia();
    ReservaRelogio reserva(m_conexao, s.databaseAfd, m_relogio.idrep, dono);
    QString outro;
    try {
        try {
            m_geracao = reserva.toma(segundosDeReserva(), &outro);
        } catch (const DbError& e) {
            // A visit outside a cycle (the operator's window) on a database no cycle prepared yet.
            if (e.passageira())
                throw;
            const QString falha = ControleColeta(m_conexao, s.databaseAfd, QString()).preparaTabelas();
            if (!falha.isEmpty())
                throw DbError(falha);
            m_geracao = reserva.toma(segundosDeReserva(), &outro);
        }
        // An instance of this machine that was killed holds it still: restarted, this one takes over.
        if (m_geracao == 0 && ReservaRelogio::donoMorto(outro)) {
            m_geracao = reserva.assumeDe(outro, segundosDeReserva());
            if (m_geracao != 0)
                Gravalog(QStringLiteral("Reserva do relógio assumida da instância %1, que não roda mais").arg(outro));
        }
    } catch (const DbError& e) {
        Gravalog(mensagem::alerta(QStringLiteral("relógio %1 (%2): não foi possível reservá-lo para a visita: %3; não "
                                                 "visitado neste ciclo")
                                      .arg(m_relogio.idrep, m_relogio.descricao, motivoDoBanco(e))));
        return false;
    }
    m_reservado = m_geracao != 0;
    if (!m_reservado) {
        Gravalog(QStringLiteral("O relógio %1 (%2) está com outra instância (%3): não visitado neste ciclo")
                     .arg(m_relogio.idrep, m_relogio.descricao, outro));
        return false;
    }
    m_armazem.setCerca({dono, m_geracao});
    m_desdeARenovacao.start();
    return true;
}

void Visita::renovaReserva()
{
    if (!m_reservado || m_desdeARenovacao.elapsed() < qint64(segundosDeReserva()) * 1000 / 3)
        return;
    const bool renovada = ReservaRelogio(m_conexao, m_contexto.settings.databaseAfd, m_relogio.idrep,
                                         ReservaRelogio::donoDestaInstancia())
                              .renova(m_geracao, segundosDeReserva());
    if (!renovada)
        throw PossePerdida(m_relogio.idrep);
    m_desdeARenovacao.restart();
}

void Visita::devolveReserva()
{
    if (!m_reservado)
        return;
    m_reservado = false;
    try {
        // Given back now: the clock is free for whoever comes first. With particao=livre this instance
        // takes it first again at its next cycle, while the fleet's fair share leaves it room.
        ReservaRelogio(m_conexao, m_contexto.settings.databaseAfd, m_relogio.idrep,
                       ReservaRelogio::donoDestaInstancia())
            .libera(0);
    } catch (const std::exception&) {
        // Not given back: the hold ends by itself.
    }
}

QString motivoDoBanco(const DbError& e)
{
    if (e.passageira())
        return QStringLiteral("conexão com o banco perdida ou banco ocupado (%1)").arg(e.message());
    return e.message();
}

void Visita::paraPorReservaPerdida()
{
    if (m_possePerdidaDita)
        return;
    m_possePerdidaDita = true;
    m_possePerdida = true;
    m_reservado = false;
    QString dono;
    try {
        dono = ReservaRelogio(m_conexao, m_contexto.settings.databaseAfd, m_relogio.idrep, QString()).dono();
    } catch (const std::exception& e) {
        dono = QStringLiteral("desconhecida: ") + mensagemDeErro(e);
    }
    if (dono.isEmpty())
        dono = QStringLiteral("(nenhuma)");
    Gravalog(
        mensagem::falha(QStringLiteral("Reserva do relógio %1 (%2) passou para a instância %3: a visita para aqui, "
                                       "sem gravar mais nada para ele")
                            .arg(m_relogio.idrep, m_relogio.descricao, dono),
                        QStringLiteral("a reserva do relógio passou para a instância ") + dono));
}

void Visita::Gravalog(const Mensagem& Entrada)
{
    if (Entrada.tipo == TipoMensagem::Falha && m_desfecho.motivo.isEmpty())
        m_desfecho.motivo = Entrada.motivo;
    const QDateTime agora = m_contexto.time.now();
    const LinhaHistorico l{agora, linhaDoHistorico(agora, Entrada.texto), Entrada.tipo};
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
    m_possePerdida = false;
    m_possePerdidaDita = false;
    m_falhaDoBanco.clear();
    m_desdeOStatus.invalidate(); // the visit's first status is written whatever the last one said
    const CadastroRelogio& r = m_relogio;
    m_armazem.contagem() = {};
    QElapsedTimer duracao;
    duracao.start();
    Comunicando = false;
    m_desfecho = {};
    m_relogiosDaVisita = std::make_shared<RelogiosDaVisita>(); // a silent clock gets one short wait per visit
    const QString verificando = QStringLiteral("Verificando: ") + r.idrep + QStringLiteral(" - ") + r.descricao;
    m_contexto.view.setStatusText(verificando);
    Gravalog(verificando);
    m_contexto.view.processEvents();
    ColetaRelogio();
    if (Comunicando && !m_possePerdida) {
        try {
            renovaReserva();
            m_armazem.controle().confirmaPosse();
            EnviaColaboradores();
        } catch (const PossePerdida&) {
            paraPorReservaPerdida();
        } catch (const DbError& e) {
            Gravalog(mensagem::falha(QStringLiteral("Falha ao enviar colaboradores: ") + motivoDoBanco(e)));
        }
    }
    registraVisita();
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

template <typename F> auto Visita::guardaFalhas(F&& f) -> decltype(f())
{
    // The collection calls these: a lost hold or a passing failure of the database ends it, and the
    // visit says why once it is back (ColetaRelogio).
    try {
        return f();
    } catch (const PossePerdida&) {
        m_possePerdida = true;
        throw;
    } catch (const DbError& e) {
        if (e.passageira() && m_falhaDoBanco.isEmpty())
            m_falhaDoBanco = motivoDoBanco(e);
        throw;
    }
}

void Visita::AtualizaStatus(const QString& Status)
{
    guardaFalhas([&] {
        if (!m_reservado) { // the operator's window, outside a visit
            m_relogios.gravaStatus(m_relogio.idrep, Status);
            return;
        }
        renovaReserva();
        // The collection says "Coleta" before every record it asks for. The database keeps the status's
        // time to the second: the same text again within a second of its write is not written again (the
        // line's own writes check the hold meanwhile), and a text that changes is written at once.
        if (Status == m_statusGravado && m_desdeOStatus.isValid() && m_desdeOStatus.elapsed() < kStatusIgualMs)
            return;
        ControleColeta& controle = m_armazem.controle();
        if (m_relogios.gravaStatus(m_relogio.idrep, Status, controle.textoCerca(), controle.parametrosCerca()) == 0)
            controle.confirmaPosse(); // no row written: the clock's row is gone, or the hold is
        m_statusGravado = Status;
        m_desdeOStatus.start();
    });
}

Gravacao Visita::ImportaAfd(const QString& Linha)
{
    return guardaFalhas([&] { return m_armazem.gravaLinha(Linha, true); });
}

bool Visita::registroComFalha(int nsr, FalhaRegistro motivo, const QString& linha)
{
    return guardaFalhas([&] { return m_armazem.registroComFalha(nsr, motivo, linha); });
}

int Visita::proximoNsrAPedir(int nsr)
{
    return guardaFalhas([&] {
        renovaReserva();
        return m_armazem.proximoNsrAPedir(nsr);
    });
}

void Visita::semRegistro(int nsr)
{
    guardaFalhas([&] { m_armazem.semRegistro(nsr); });
}

void Visita::setStatusText(const QString& text)
{
    m_contexto.view.setStatusText(text);
}

void Visita::processEvents()
{
    // The collection asks at every record; the window needs its events no more often than it draws
    // (about 30 times a second), and a record would otherwise pay for a poll of every event source.
    constexpr qint64 kIntervaloEventosMs = 10;
    if (m_desdeOsEventos.isValid() && m_desdeOsEventos.elapsed() < kIntervaloEventosMs)
        return;
    m_contexto.view.processEvents();
    m_desdeOsEventos.start();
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
        figuras->fimDaVisita(situacaoParaOPainel(m_conexao, m_contexto.settings.databaseAfd, m_relogio),
                             QDateTime::currentDateTime(), segundos, m_armazem.contagem(), m_desfecho.motivoCurto());
    } catch (const std::exception& e) {
        Gravalog(QStringLiteral("Painel: a situação do relógio não pôde ser lida: ") + mensagemDeErro(e));
    }
}

} // namespace topdata
