/*
 * Runs the statements that db/statements.h builds over the Database passed in, and turns each row,
 * a hash keyed by column name, into a typed struct. Lists push every row through a row helper;
 * lookups by idrep take the first row or return nullopt. The only state kept between calls is the
 * cached text of the status write.
 */
#include "db/relogios.h"

#include "db/statements.h"

namespace topdata {

namespace {

const QString kIdrep = QStringLiteral(":pidrep");

int inteiro(const QVariant& v)
{
    // A column the row lacks reads as 0 too: value() then gives an invalid QVariant, which counts
    // as null.
    return v.isNull() ? 0 : v.toInt();
}

CadastroRelogio relogioDaLinha(const QVariantHash& row)
{
    return CadastroRelogio{inteiro(row.value(QStringLiteral("idempresa"))), inteiro(row.value(QStringLiteral("idunidade"))),
                    row.value(QStringLiteral("idrep")).toString(),   row.value(QStringLiteral("descricao")).toString(),
                    row.value(QStringLiteral("ip")).toString(),      inteiro(row.value(QStringLiteral("portaip")))};
}

StatusRelogio statusDaLinha(const QVariantHash& row)
{
    return StatusRelogio{row.value(QStringLiteral("idrep")).toString(),
                         row.value(QStringLiteral("descricao")).toString(), row.value(QStringLiteral("ultimostatus")),
                         dataHoraDoBanco(row.value(QStringLiteral("dhultimostatus")))};
}

} // namespace

QDateTime dataHoraDoBanco(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString texto = v.toString().trimmed();
    // The pattern is 19 characters long, so the cut drops a fraction: "2024-05-01 08:30:00.123"
    // parses as 08:30:00. "2024-05-01T08:30:00" fails here on its 'T' and is read as ISO below;
    // text that neither form fits comes back invalid.
    QDateTime d = QDateTime::fromString(texto.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return d.isValid() ? d : QDateTime::fromString(texto, Qt::ISODate);
}

Relogios::Relogios(Database& db)
    : m_db(db)
{
}

std::vector<CadastroRelogio> Relogios::ativos()
{
    std::vector<CadastroRelogio> relogios;
    for (const QVariantHash& row : m_db.select(sql::listaRelogios()))
        relogios.push_back(relogioDaLinha(row));
    return relogios;
}

std::optional<CadastroRelogio> Relogios::porIdrep(const QString& idrep)
{
    const std::vector<QVariantHash> linhas = m_db.select(sql::relogioPorIdrep(), {{kIdrep, idrep}});
    if (linhas.empty())
        return std::nullopt;
    return relogioDaLinha(linhas.front());
}

bool Relogios::algumComStatus()
{
    return !m_db.select(sql::relogiosComStatus()).empty();
}

int Relogios::gravaStatus(const QString& idrep, const QString& status, const QString& cerca, const SqlParams& daCerca)
{
    SqlParams p{{QStringLiteral(":pstatus"), status}, {kIdrep, idrep}};
    p.insert(p.end(), daCerca.begin(), daCerca.end());
    // The slot depends only on whether there is a fence, not on its text: a second, different
    // fence would run with the first one's statement. One object must therefore keep to one fence
    // text; the parameter values may change with each call.
    QString& texto = m_textoStatus[cerca.isEmpty() ? 0 : 1];
    if (texto.isEmpty())
        texto = sql::atualizaStatus(m_db.dialect(), cerca);
    return m_db.exec(texto, p);
}

std::vector<StatusRelogio> Relogios::situacao()
{
    std::vector<StatusRelogio> relogios;
    for (const QVariantHash& row : m_db.select(sql::situacaoRelogios()))
        relogios.push_back(statusDaLinha(row));
    return relogios;
}

std::optional<StatusRelogio> Relogios::situacao(const QString& idrep)
{
    const std::vector<QVariantHash> linhas = m_db.select(sql::situacaoRelogio(), {{kIdrep, idrep}});
    if (linhas.empty())
        return std::nullopt;
    return statusDaLinha(linhas.front());
}

} // namespace topdata
