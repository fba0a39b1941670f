#pragma once

#include <QString>
#include <QStringList>

namespace topdata {

// The statements of a SQL script such as db/sqlite/schema.sql: each ends with ";" at the end of
// a line, a trigger's body with a line "end;", a body between "$$" and "$$" at the first ";" that
// ends a line after it; lines starting with "--" are comments.
QStringList sqlScriptStatements(const QString& script);

} // namespace topdata
