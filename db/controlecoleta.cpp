#include "db/controlecoleta.h"

#include "db/statements.h"
#include "db/tablenames.h"

namespace topdata {

namespace {

const QString kIdrep = QStringLiteral(":pidrep");
const QString kNsr = QStringLiteral(":pnsr");

EstadoColeta estadoDaLinha(const QVariantHash& r)
{
    EstadoColeta e;
    e.proximoNsr = r.value(QStringLiteral("proximonsr")).toInt();
    e.falhaNsr = r.value(QStringLiteral("falhansr")).toInt();
    e.falhaMotivo = r.value(QStringLiteral("falhamotivo")).toString();
    e.falhaCiclos = r.value(QStringLiteral("falhaciclos")).toInt();
    e.ciclosFalha = r.value(QStringLiteral("ciclosfalha")).toInt();
    e.motivoFalha = r.value(QStringLiteral("motivofalha")).toString();
    e.devolverDesde = r.value(QStringLiteral("devolverdesde")).toInt();
    e.linhaPendente = r.value(QStringLiteral("linhapendente")).toString();
    e.coletaConcluida = r.value(QStringLiteral("coletaconcluida")).toDateTime();
    e.maiorPosto = r.value(QStringLiteral("maiorposto")).toInt();
    e.maiorSemRegistro = r.value(QStringLiteral("maiorvazio")).toInt();
    return e;
}

} // namespace

QString EstadoColeta::alerta() const
{
    if (ciclosFalha < kCiclosAteAlertar)
        return {};
    return QStringLiteral("%1 ciclos seguidos com falha; no último: %2").arg(ciclosFalha).arg(motivoFalha);
}

ControleColeta::ControleColeta(Database& db, const QString& databaseAfd, const QString& idrep)
    : m_db(db)
    , m_idrep(idrep)
    , m_estado(db.dialect().perClockTable(databaseAfd, kTabelaEstadoColeta))
    , m_quarentena(db.dialect().perClockTable(databaseAfd, kTabelaQuarentena))
    , m_semRegistro(db.dialect().perClockTable(databaseAfd, kTabelaSemRegistro))
    , m_reserva(db.dialect().perClockTable(databaseAfd, kTabelaReserva))
{
}

QString ControleColeta::preparaTabelas()
{
    // Each table is made only when missing, so that instances starting together on a new database do
    // not fail one another; a column step fails harmlessly when the column is there already. Whether
    // everything is there in the end is what the caller's read tells.
    const SqlDialect& d = m_db.dialect();
    const std::pair<QString, QString> tabelas[] = {{m_estado, sql::criaEstadoColeta(d, m_estado)},
                                                   {m_quarentena, sql::criaQuarentena(d, m_quarentena)},
                                                   {m_semRegistro, sql::criaSemRegistro(d, m_semRegistro)},
                                                   {m_reserva, sql::criaReserva(d, m_reserva)}};
    QString falha;
    for (const auto& [tabela, passo] : tabelas) {
        try {
            m_db.exec(passo);
        } catch (const DbError& e) {
            if (falha.isEmpty())
                falha = QStringLiteral("não foi possível criar a tabela %1 (%2); o login do banco precisa do "
                                       "direito de criar tabelas no banco AFD, ou crie as tabelas com o script "
                                       "do banco (schema.sql)")
                            .arg(tabela, e.message());
        }
    }
    for (const QString& passo : sql::adicionaColunasEstado(m_estado)) {
        try {
            m_db.exec(passo);
        } catch (const DbError&) {
        }
    }
    return falha;
}

std::optional<EstadoColeta> ControleColeta::consulta()
{
    try {
        const std::vector<QVariantHash> linhas =
            m_db.select(sql::leEstadoColeta(m_estado, m_quarentena, m_semRegistro), {{kIdrep, m_idrep}});
        if (!linhas.empty())
            return estadoDaLinha(linhas.front());
    } catch (const DbError&) {
        // No tables yet: no collection ever ran.
    }
    return std::nullopt;
}

EstadoColeta ControleColeta::carrega()
{
    const SqlParams chave{{kIdrep, m_idrep}};
    const QString le = sql::leEstadoColeta(m_estado, m_quarentena, m_semRegistro);
    std::vector<QVariantHash> linhas;
    try {
        linhas = m_db.select(le, chave);
    } catch (const DbError& leitura) {
        // As a rule, the first collection of any clock (or the first of this version): tables or
        // columns are missing. When everything is there, the read failed for another reason (a locked
        // database, a lost connection), and that is the reason to report.
        const QString falhaAoCriar = preparaTabelas();
        try {
            linhas = m_db.select(le, chave);
        } catch (const DbError&) {
            if (!falhaAoCriar.isEmpty())
                throw DbError(falhaAoCriar);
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
                                                 {QStringLiteral(":pmotivofalha"), e.motivoFalha.left(500)},
                                                 {kIdrep, m_idrep}});
}

void ControleColeta::marcaColetaConcluida()
{
    m_db.exec(sql::marcaColetaConcluida(m_db.dialect(), m_estado), {{kIdrep, m_idrep}});
}

void ControleColeta::marcaPendente(const QString& linha)
{
    m_db.exec(sql::marcaLinhaPendente(m_estado), {{QStringLiteral(":plinha"), linha}, {kIdrep, m_idrep}});
}

void ControleColeta::limpaPendente(std::optional<int> proximoNsr)
{
    if (proximoNsr)
        m_db.exec(sql::limpaLinhaPendenteEAvanca(m_estado),
                  {{QStringLiteral(":pproximonsr"), *proximoNsr}, {kIdrep, m_idrep}});
    else
        m_db.exec(sql::limpaLinhaPendente(m_estado), {{kIdrep, m_idrep}});
}

bool ControleColeta::poeEmQuarentena(int nsr, const QString& motivo, const QString& linha)
{
    const SqlParams chave{{kIdrep, m_idrep}, {kNsr, nsr}};
    const std::vector<QVariantHash> ja = m_db.select(sql::postoNaQuarentena(m_quarentena), chave);
    if (!ja.empty() && ja.front().value(QStringLiteral("qtde")).toInt() > 0)
        return false;
    m_db.exec(sql::insereQuarentena(m_db.dialect(), m_quarentena),
              {{kIdrep, m_idrep}, {kNsr, nsr}, {QStringLiteral(":pmotivo"), motivo}, {QStringLiteral(":pconteudo"), linha}});
    return true;
}

std::vector<RegistroQuarentena> ControleColeta::quarentena()
{
    std::vector<RegistroQuarentena> registros;
    for (const QVariantHash& r : m_db.select(sql::listaQuarentena(m_quarentena), {{kIdrep, m_idrep}}))
        registros.push_back({r.value(QStringLiteral("nsr")).toInt(), r.value(QStringLiteral("motivo")).toString(),
                             r.value(QStringLiteral("conteudo")).toString(),
                             r.value(QStringLiteral("datahora")).toDateTime()});
    return registros;
}

void ControleColeta::retiraDaQuarentena(int nsr)
{
    m_db.exec(sql::excluiQuarentena(m_quarentena), {{kIdrep, m_idrep}, {kNsr, nsr}});
}

int ControleColeta::contaQuarentena()
{
    try {
        const std::vector<QVariantHash> linhas = m_db.select(sql::contaQuarentena(m_quarentena), {{kIdrep, m_idrep}});
        return linhas.empty() ? 0 : linhas.front().value(QStringLiteral("qtde")).toInt();
    } catch (const DbError&) {
        return 0; // no table yet: nothing was ever set aside
    }
}

int ControleColeta::proximoPosto(int nsr)
{
    const std::vector<QVariantHash> linhas =
        m_db.select(sql::proximoPosto(m_quarentena), {{kIdrep, m_idrep}, {kNsr, nsr}});
    return linhas.empty() ? 0 : linhas.front().value(QStringLiteral("nsr")).toInt();
}

void ControleColeta::gravaSemRegistro(IntervaloNsr intervalo)
{
    m_db.exec(sql::insereSemRegistro(m_semRegistro), {{kIdrep, m_idrep},
                                                      {QStringLiteral(":pnsrde"), intervalo.de},
                                                      {QStringLiteral(":pnsrate"), intervalo.ate}});
}

std::optional<IntervaloNsr> ControleColeta::proximoSemRegistro(int nsr)
{
    const std::vector<QVariantHash> linhas =
        m_db.select(sql::proximoSemRegistro(m_db.dialect(), m_semRegistro), {{kIdrep, m_idrep}, {kNsr, nsr}});
    if (linhas.empty())
        return std::nullopt;
    return IntervaloNsr{linhas.front().value(QStringLiteral("nsrde")).toInt(),
                        linhas.front().value(QStringLiteral("nsrate")).toInt()};
}

std::vector<IntervaloNsr> ControleColeta::semRegistro()
{
    std::vector<IntervaloNsr> intervalos;
    for (const QVariantHash& r : m_db.select(sql::listaSemRegistro(m_semRegistro), {{kIdrep, m_idrep}}))
        intervalos.push_back(
            {r.value(QStringLiteral("nsrde")).toInt(), r.value(QStringLiteral("nsrate")).toInt()});
    return intervalos;
}

void ControleColeta::devolveAPartirDe(int nsr)
{
    m_db.exec(sql::devolveAPartirDe(m_estado), {{kIdrep, m_idrep}, {kNsr, nsr}});
}

void ControleColeta::esqueceDevolucao(int nsr)
{
    m_db.exec(sql::esqueceDevolucao(m_estado), {{kIdrep, m_idrep}, {kNsr, nsr}});
}

} // namespace topdata
