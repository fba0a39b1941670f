#include "db/dialect.h"

namespace topdata {

const SqlDialect& SqlDialect::transactSql()
{
    static const SqlDialect d(Kind::TransactSql);
    return d;
}

const SqlDialect& SqlDialect::sqlite()
{
    static const SqlDialect d(Kind::Sqlite);
    return d;
}

QString SqlDialect::delimited(const QString& name) const
{
    if (m_kind == Kind::TransactSql)
        return QLatin1Char('[') + QString(name).replace(QLatin1Char(']'), QLatin1String("]]")) + QLatin1Char(']');
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString SqlDialect::perClockTable(const QString& database, const QString& table) const
{
    if (m_kind == Kind::TransactSql)
        return delimited(database) + QLatin1String(".dbo.") + delimited(table);
    return delimited(database) + QLatin1Char('.') + delimited(table);
}

QString SqlDialect::now() const
{
    return m_kind == Kind::TransactSql ? QStringLiteral("getdate()") : QStringLiteral("datetime('now','localtime')");
}

QString SqlDialect::selectFirst(int rows) const
{
    return m_kind == Kind::TransactSql ? QStringLiteral("select top %1").arg(rows) : QStringLiteral("select");
}

QString SqlDialect::firstRowTail(int rows) const
{
    return m_kind == Kind::TransactSql ? QString() : QStringLiteral("limit %1").arg(rows);
}

QString SqlDialect::onlyDigits(const QString& column) const
{
    if (m_kind == Kind::TransactSql)
        return QStringLiteral("(%1 <> '' and %1 not like '%[^0-9]%')").arg(column);
    return QStringLiteral("(%1 <> '' and %1 not glob '*[^0-9]*')").arg(column);
}

QString SqlDialect::unboundedText() const
{
    return m_kind == Kind::TransactSql ? QStringLiteral("nvarchar(max)") : QStringLiteral("text");
}

QString SqlDialect::importCall() const
{
    if (m_kind == Kind::TransactSql)
        return QStringLiteral("exec spImportaAfd :plinha, :prep, :pidempresa, :pidunidade");
    return QStringLiteral("insert into spImportaAfd (linha, rep, idempresa, idunidade) "
                          "values (:plinha, :prep, :pidempresa, :pidunidade)");
}

} // namespace topdata
