#include "db/dialect.h"

namespace topdata {

const SqlDialect& SqlDialect::forProtocol(const QString& protocol)
{
    const QString p = protocol.trimmed().toLower();
    if (p == QLatin1String("sqlite") || p == QLatin1String("sqlite-3") || p == QLatin1String("sqlite3"))
        return sqlite();
    if (p == QLatin1String("postgresql") || p.startsWith(QLatin1String("postgresql-")))
        return postgreSql();
    return transactSql();
}

} // namespace topdata
