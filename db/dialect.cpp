/*
 * Builds the default ANSI SQL pieces that dialects inherit or override, refuses to replace a
 * missing AFD database once clocks were visited, and picks the dialect from the Protocol setting.
 */
#include "db/dialect.h"

#include "db/database.h"
#include "db/relogios.h"

namespace topdata {

QString SqlDialect::delimited(const QString& name) const
{
    // Doubling keeps a quote inside the name from ending the identifier early; replace() edits in
    // place, hence the copy.
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString SqlDialect::qualified(const QString& database, const QString& table) const
{
    return database + QLatin1Char('.') + table;
}

QString SqlDialect::perClockTable(const QString& database, const QString& table) const
{
    return qualified(delimited(database), delimited(table));
}

QString SqlDialect::perClockTableShown(const QString& database, const QString& table) const
{
    return qualified(database, table);
}

// The count is ignored here because firstRowTail() carries it, so a query needs both pieces.
QString SqlDialect::selectFirst(int) const
{
    return QStringLiteral("select");
}

QString SqlDialect::firstRowTail(int rows) const
{
    return QStringLiteral("limit %1").arg(rows);
}

QString SqlDialect::createTableIfMissing(const QString& table) const
{
    return QStringLiteral("create table if not exists ") + table;
}

QString SqlDialect::unboundedText() const
{
    return QStringLiteral("text");
}

QString SqlDialect::lengthCheck(const QString&, int) const
{
    return {};
}

void SqlDialect::refuseNewAfdDatabaseOnceVisited(Database& db, const QString& alert)
{
    // Asked through db, so it must come before the disconnect.
    if (!Relogios(db).algumComStatus())
        return;
    db.disconnect();
    throw DbError(alert);
}

const SqlDialect& SqlDialect::forProtocol(const QString& protocol)
{
    const QString p = protocol.trimmed().toLower();
    if (p == QLatin1String("sqlite") || p == QLatin1String("sqlite-3") || p == QLatin1String("sqlite3"))
        return sqlite();
    // " PostgreSQL-9 " becomes "postgresql-9" and matches; "postgresql9", without the hyphen,
    // falls through to SQL Server, as does an empty setting.
    if (p == QLatin1String("postgresql") || p.startsWith(QLatin1String("postgresql-")))
        return postgreSql();
    return transactSql();
}

} // namespace topdata
