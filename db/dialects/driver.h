#pragma once

// What the dialects' connection set-ups share: the driver's error text and the quoting of values in
// connection strings.

#include <QSqlError>
#include <QString>

namespace topdata::driver {

// The driver's text of an error, never empty.
inline QString errorText(const QSqlError& e)
{
    const QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("erro desconhecido do banco de dados") : t;
}

// An ODBC attribute value in braces, so that ';' or '}' inside it cannot start another attribute.
inline QString braced(const QString& v)
{
    return QLatin1Char('{') + QString(v).replace(QLatin1Char('}'), QLatin1String("}}")) + QLatin1Char('}');
}

} // namespace topdata::driver
