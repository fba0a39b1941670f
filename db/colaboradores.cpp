/*
 * Reads one employee as a row of texts, and adds or deletes the row that ties an employee to a
 * clock. Each call runs a single statement on the database it was given. Placing and removing
 * share the same key of company, clock and PIS.
 */
#include "db/colaboradores.h"

#include "db/statements.h"

namespace topdata {

namespace {

QString texto(const QVariantHash& linha, const char* coluna)
{
    return linha.value(QLatin1String(coluna)).toString(); // null reads as an empty text
}

SqlParams colocacao(int idempresa, const QString& idrep, const QString& pis)
{
    return {{QStringLiteral(":pidempresa"), idempresa}, {QStringLiteral(":pidrep"), idrep}, {QStringLiteral(":ppis"), pis}};
}

} // namespace

Colaboradores::Colaboradores(Database& db)
    : m_db(db)
{
}

std::optional<DadosColaborador> Colaboradores::dados(int idempresa, const QString& pis)
{
    const std::vector<QVariantHash> linhas = m_db.select(
        sql::dadosColaborador(m_db.dialect()), {{QStringLiteral(":pidempresa"), idempresa}, {QStringLiteral(":ppis"), pis}});
    if (linhas.empty())
        return std::nullopt;
    const QVariantHash& l = linhas.front();
    // The fields are filled by position, so this order has to follow the declaration of
    // DadosColaborador.
    return DadosColaborador{texto(l, "cpf"),          texto(l, "pis"),      texto(l, "nome"),
                            texto(l, "codigobiometria"), texto(l, "usabiometria"), texto(l, "idcracha"),
                            texto(l, "senharep")};
}

bool Colaboradores::coloca(int idempresa, const QString& idrep, const QString& pis)
{
    SqlParams p = colocacao(idempresa, idrep, pis);
    p.emplace_back(QStringLiteral(":pautorizado"), QStringLiteral("S"));
    try {
        m_db.exec(sql::insereColabRep(m_db.dialect()), p);
    } catch (const DbError&) {
        // Any DbError ends here as false, while dados and retira let theirs reach the caller.
        return false;
    }
    return true;
}

void Colaboradores::retira(int idempresa, const QString& idrep, const QString& pis)
{
    m_db.exec(sql::excluiColabRep(), colocacao(idempresa, idrep, pis));
}

} // namespace topdata
