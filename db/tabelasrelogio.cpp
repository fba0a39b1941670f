#include "db/tabelasrelogio.h"

#include "db/statements.h"
#include "db/tablenames.h"

namespace topdata {

TabelasRelogio::TabelasRelogio(Database& db, const QString& databaseAfd, const QString& idrep)
    : m_db(db)
    , m_afd(db.dialect().perClockTable(databaseAfd, kPrefixoAfd + idrep))
    , m_envio(db.dialect().perClockTable(databaseAfd, kPrefixoEnvio + idrepSemBrancos(idrep)))
    , m_envioExato(db.dialect().perClockTable(databaseAfd, kPrefixoEnvio + idrep))
    , m_historico(db.dialect().perClockTable(databaseAfd, kPrefixoHistorico + idrepSemBrancos(idrep)))
{
}

TabelasRelogio::MaiorNsr TabelasRelogio::maiorNsr()
{
    const std::vector<QVariantHash> linhas = m_db.select(sql::maiorNsr(m_db.dialect(), m_afd));
    if (linhas.empty())
        return {};
    return {linhas.front().value(QStringLiteral("maximo")).toInt(),
            linhas.front().value(QStringLiteral("invalidos")).toInt()};
}

void TabelasRelogio::criaTabelaAfd()
{
    m_db.exec(sql::criaTabelaAfd(m_db.dialect(), m_afd));
}

void TabelasRelogio::insereAfd(const QString& nsr, const QString& tiporeg, const QString& linha)
{
    m_db.exec(sql::insereAfd(m_db.dialect(), m_afd), {{QStringLiteral(":pnsr"), nsr},
                                                      {QStringLiteral(":ptiporeg"), tiporeg},
                                                      {QStringLiteral(":pconteudo"), linha},
                                                      {QStringLiteral(":pimportado"), QStringLiteral("N")}});
}

std::optional<QString> TabelasRelogio::conteudoNsr(const QString& nsr)
{
    const std::vector<QVariantHash> linhas = m_db.select(sql::conteudoNsr(m_afd), {{QStringLiteral(":pnsr"), nsr}});
    if (linhas.empty())
        return std::nullopt;
    return linhas.front().value(QStringLiteral("conteudo")).toString();
}

std::vector<QVariantHash> TabelasRelogio::linhasAfd()
{
    return m_db.select(sql::linhasAfd(m_afd));
}

int TabelasRelogio::contaLinhasAfd()
{
    const std::vector<QVariantHash> linhas = m_db.select(sql::contaLinhasAfd(m_afd));
    return linhas.empty() ? 0 : linhas.front().value(QStringLiteral("qtde")).toInt();
}

std::vector<QVariantHash> TabelasRelogio::filaEnvio()
{
    return m_db.select(sql::filaEnvio(m_envio));
}

void TabelasRelogio::marcaEnviado(const QString& estanorep, const QString& pis)
{
    m_db.exec(sql::marcaEnviado(m_envioExato),
              {{QStringLiteral(":pestanorep"), estanorep}, {QStringLiteral(":ppis"), pis}});
}

void TabelasRelogio::insereHistorico(int idempresa, const QString& pis, const QString& operacao, const QString& retorno,
                                     const QString& origem)
{
    m_db.exec(sql::insereHistorico(m_db.dialect(), m_historico), {{QStringLiteral(":idempresa"), idempresa},
                                                                  {QStringLiteral(":pis"), pis},
                                                                  {QStringLiteral(":operacao"), operacao},
                                                                  {QStringLiteral(":retorno"), retorno},
                                                                  {QStringLiteral(":origem"), origem}});
}

} // namespace topdata
