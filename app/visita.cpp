// One visit to one clock (Visita): its history lines, its checks and passes in order, and what the
// clock's collection calls back into. The passes themselves are in coletarelogio.cpp and
// enviacolaboradores.cpp, the store in armazemafd.cpp.

#include "app/visita.h"

#include "app/activitylog.h"
#include "app/falhas.h"
#include "clock/backends/backends.h"
#include "clock/backends/emulatortransport.h"
#include "db/statements.h"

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

Visita::~Visita() = default;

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

void Visita::visitaRelogio()
{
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
    publicaVisita(double(duracao.nsecsElapsed()) / 1e9);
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
    m_conexao.exec(sql::atualizaStatus(m_conexao.dialect()),
                   {{QStringLiteral(":pstatus"), Status}, {QStringLiteral(":pidrep"), m_relogio.idrep}});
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
