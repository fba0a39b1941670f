#pragma once

#include <QString>

namespace topdata {

class SqlDialect;

// Per-clock tables: a fixed prefix followed directly by a text form of the clock's idrep.
inline const QString kPrefixoAfd = QStringLiteral("tbafd_");
inline const QString kPrefixoEnvio = QStringLiteral("tbenviorep_");
inline const QString kPrefixoHistorico = QStringLiteral("tbhstoperacao_");

// idrep without its leading and trailing blanks and control characters (everything up to U+0020).
QString idrepSemBrancos(const QString& idrep);

// A clock's AFD table as the history names it ("Criando tabela …"): undelimited, in the dialect's notation
// (SQL Server: marvessa_afd.dbo.tbafd_<idrep>; SQLite and PostgreSQL: marvessa_afd.tbafd_<idrep>).
QString tabelaAfdNoHistorico(const SqlDialect& dialect, const QString& databaseAfd, const QString& idrep);

} // namespace topdata
