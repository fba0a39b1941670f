#include "db/controlecoleta.h"

#include "db/statements.h"
#include "db/tablenames.h"

namespace topdata {

ControleColeta::ControleColeta(Database& db, const QString& databaseAfd, const QString& idrep)
    : m_db(db)
    , m_idrep(idrep)
    , m_estado(db.dialect().perClockTable(databaseAfd, kTabelaEstadoColeta))
    , m_quarentena(db.dialect().perClockTable(databaseAfd, kTabelaQuarentena))
{
}

void ControleColeta::criaTabelas()
{
    const SqlDialect& d = m_db.dialect();
    m_db.exec(sql::criaEstadoColeta(d, m_estado));
    m_db.exec(sql::criaQuarentena(d, m_quarentena));
}

namespace {

EstadoColeta estadoDaLinha(const QVariantHash& r)
{
    EstadoColeta e;
    e.proximoNsr = r.value(QStringLiteral("proximonsr")).toInt();
    e.falhaNsr = r.value(QStringLiteral("falhansr")).toInt();
    e.falhaMotivo = r.value(QStringLiteral("falhamotivo")).toString();
    e.falhaCiclos = r.value(QStringLiteral("falhaciclos")).toInt();
    e.ciclosFalha = r.value(QStringLiteral("ciclosfalha")).toInt();
    e.ciclosSemResposta = r.value(QStringLiteral("ciclossemresposta")).toInt();
    e.ciclosSemAvanco = r.value(QStringLiteral("ciclossemavanco")).toInt();
    e.linhaPendente = r.value(QStringLiteral("linhapendente")).toString();
    e.coletaConcluida = r.value(QStringLiteral("coletaconcluida")).toDateTime();
    return e;
}

} // namespace

QStringList EstadoColeta::alertas() const
{
    QStringList motivos;
    if (ciclosSemResposta >= kCiclosAteAlertar)
        motivos << QStringLiteral("não passou na identificação em %1 ciclos seguidos").arg(ciclosSemResposta);
    if (ciclosFalha >= kCiclosAteAlertar)
        motivos << QStringLiteral("a coleta falhou ou deixou registros de lado em %1 ciclos seguidos").arg(ciclosFalha);
    if (ciclosSemAvanco >= kCiclosAteAlertar)
        motivos << QStringLiteral("o relógio entrega registros, mas o NSR coletado não avança há %1 ciclos seguidos")
                       .arg(ciclosSemAvanco);
    return motivos;
}

std::optional<EstadoColeta> ControleColeta::consulta()
{
    try {
        const std::vector<QVariantHash> linhas =
            m_db.select(sql::leEstadoColeta(m_estado), {{QStringLiteral(":pidrep"), m_idrep}});
        if (!linhas.empty())
            return estadoDaLinha(linhas.front());
    } catch (const DbError&) {
        // No table yet: no collection ever ran.
    }
    return std::nullopt;
}

void ControleColeta::marcaColetaConcluida()
{
    m_db.exec(sql::marcaColetaConcluida(m_db.dialect(), m_estado), {{QStringLiteral(":pidrep"), m_idrep}});
}

int ControleColeta::contaQuarentena()
{
    try {
        const std::vector<QVariantHash> linhas =
            m_db.select(sql::contaQuarentena(m_quarentena), {{QStringLiteral(":pidrep"), m_idrep}});
        return linhas.empty() ? 0 : linhas.front().value(QStringLiteral("qtde")).toInt();
    } catch (const DbError&) {
        return 0; // no table yet: nothing was ever set aside
    }
}

void ControleColeta::preparaTabelas()
{
    try {
        m_db.select(sql::leEstadoColeta(m_estado), {{QStringLiteral(":pidrep"), m_idrep}});
    } catch (const DbError& leitura) {
        try {
            criaTabelas();
        } catch (const DbError&) {
            throw leitura;
        }
    }
}

EstadoColeta ControleColeta::carrega()
{
    const SqlParams chave{{QStringLiteral(":pidrep"), m_idrep}};
    std::vector<QVariantHash> linhas;
    try {
        linhas = m_db.select(sql::leEstadoColeta(m_estado), chave);
    } catch (const DbError& leitura) {
        // As a rule, the first collection of any clock: the tables do not exist yet. When they do,
        // the read failed for another reason (a locked database, a lost connection), and that is the
        // reason to report, not the creation's "already exists".
        try {
            criaTabelas();
        } catch (const DbError&) {
            throw leitura;
        }
    }
    if (linhas.empty()) {
        m_db.exec(sql::insereEstadoColeta(m_estado), chave);
        return {};
    }
    return estadoDaLinha(linhas.front());
}

void ControleColeta::grava(const EstadoColeta& e)
{
    m_db.exec(sql::gravaEstadoColeta(m_estado), {{QStringLiteral(":pproximonsr"), e.proximoNsr},
                                                 {QStringLiteral(":pfalhansr"), e.falhaNsr},
                                                 {QStringLiteral(":pfalhamotivo"), e.falhaMotivo},
                                                 {QStringLiteral(":pfalhaciclos"), e.falhaCiclos},
                                                 {QStringLiteral(":pciclosfalha"), e.ciclosFalha},
                                                 {QStringLiteral(":pciclossemresposta"), e.ciclosSemResposta},
                                                 {QStringLiteral(":pciclossemavanco"), e.ciclosSemAvanco},
                                                 {QStringLiteral(":pidrep"), m_idrep}});
}

void ControleColeta::marcaPendente(const QString& linha)
{
    m_db.exec(sql::marcaLinhaPendente(m_estado),
              {{QStringLiteral(":plinha"), linha}, {QStringLiteral(":pidrep"), m_idrep}});
}

void ControleColeta::limpaPendente()
{
    m_db.exec(sql::limpaLinhaPendente(m_estado), {{QStringLiteral(":pidrep"), m_idrep}});
}

void ControleColeta::poeEmQuarentena(int nsr, const QString& motivo, const QString& linha)
{
    m_db.exec(sql::insereQuarentena(m_db.dialect(), m_quarentena), {{QStringLiteral(":pidrep"), m_idrep},
                                                                    {QStringLiteral(":pnsr"), nsr},
                                                                    {QStringLiteral(":pmotivo"), motivo},
                                                                    {QStringLiteral(":pconteudo"), linha}});
}

std::vector<RegistroQuarentena> ControleColeta::quarentena()
{
    std::vector<RegistroQuarentena> registros;
    for (const QVariantHash& r :
         m_db.select(sql::listaQuarentena(m_quarentena), {{QStringLiteral(":pidrep"), m_idrep}}))
        registros.push_back({r.value(QStringLiteral("nsr")).toInt(), r.value(QStringLiteral("motivo")).toString(),
                             r.value(QStringLiteral("conteudo")).toString(),
                             r.value(QStringLiteral("datahora")).toDateTime()});
    return registros;
}

void ControleColeta::retiraDaQuarentena(int nsr)
{
    m_db.exec(sql::excluiQuarentena(m_quarentena),
              {{QStringLiteral(":pidrep"), m_idrep}, {QStringLiteral(":pnsr"), nsr}});
}

} // namespace topdata
