#pragma once

#include <QString>

namespace topdata {

// Every difference between the two SQL dialects the system speaks, and nothing else.
// Statements are written once (db/statements.h) and take their dialect-specific pieces here.
class SqlDialect final {
public:
    enum class Kind { TransactSql, Sqlite };

    static const SqlDialect& transactSql();
    static const SqlDialect& sqlite();

    Kind kind() const { return m_kind; }

    // A name as a delimited identifier: [a]]b] in Transact-SQL, "a""b" in SQLite.
    QString delimited(const QString& name) const;
    // A per-clock table in the AFD database: [db].dbo.[table] / "db"."table".
    QString perClockTable(const QString& database, const QString& table) const;
    // The server's current date and time.
    QString now() const;
    // "select top N <columns>" / "select <columns>", and the matching tail ("" / "limit N").
    QString selectFirst(int rows = 1) const;
    QString firstRowTail(int rows = 1) const;
    // A condition that holds when a text column is not empty and holds nothing but the digits 0-9.
    QString onlyDigits(const QString& column) const;
    // The type of a text column without a length limit.
    QString unboundedText() const;
    // The call of the application's import procedure with :plinha, :prep, :pidempresa, :pidunidade.
    QString importCall() const;

private:
    explicit SqlDialect(Kind kind)
        : m_kind(kind)
    {
    }
    Kind m_kind;
};

} // namespace topdata
