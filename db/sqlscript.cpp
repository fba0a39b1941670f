/*
 * Cuts a SQL script into statements line by line, noting whether a trigger or a "$$" body is open,
 * since a semicolon inside one ends nothing.
 */
#include "db/sqlscript.h"

namespace topdata {

QStringList sqlScriptStatements(const QString& script)
{
    QStringList statements;
    QString statement;
    bool inTrigger = false;
    bool inDollarQuote = false; // a PostgreSQL function body between $$ and $$
    for (const QString& raw : script.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("--")) || (line.isEmpty() && statement.isEmpty()))
            continue;
        statement += raw + QLatin1Char('\n');
        const QString lower = line.toLower();
        if (lower.startsWith(QLatin1String("create trigger")))
            inTrigger = true;
        // A line with two "$$" opens and closes its body at once, so just an odd count flips the
        // state.
        if (line.count(QLatin1String("$$")) % 2 == 1)
            inDollarQuote = !inDollarQuote;
        if (inDollarQuote)
            continue;
        if (inTrigger ? lower == QLatin1String("end;") : lower.endsWith(QLatin1Char(';'))) {
            statements << statement;
            statement.clear();
            inTrigger = false;
        }
    }
    // A last statement left without its closing mark is still returned.
    if (!statement.trimmed().isEmpty())
        statements << statement;
    return statements;
}

} // namespace topdata
