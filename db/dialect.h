#pragma once

#include <QString>

namespace topdata {

class Database;
struct ConnectionSettings;

// One database the system speaks: every difference of its SQL, how a connection to it is set up and
// how the AFD database is reached from that connection, and nothing else. Statements are written once
// (db/statements.h) and take their database-specific pieces here; a new database is a new subclass,
// in a file of its own under db/dialects/, and a line in SqlDialect::forProtocol.
class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    static const SqlDialect& transactSql(); // SQL Server over ODBC
    static const SqlDialect& sqlite();      // a SQLite file, the AFD database a second file beside it
    static const SqlDialect& postgreSql();  // a PostgreSQL database, the AFD database a schema in it
    // The dialect a Protocol setting selects: "sqlite", "postgresql" (with their ZeosLib variants),
    // else SQL Server.
    static const SqlDialect& forProtocol(const QString& protocol);

    // The name the log and the errors use ("SQL Server", "SQLite", "PostgreSQL").
    virtual QString name() const = 0;

    // A name as a delimited identifier: [a]]b] in Transact-SQL, "a""b" elsewhere.
    virtual QString delimited(const QString& name) const = 0;
    // A per-clock table in the AFD database: [db].dbo.[table] / "db"."table".
    virtual QString perClockTable(const QString& database, const QString& table) const = 0;
    // The server's current local date and time, and the type of a column that holds one.
    virtual QString now() const = 0;
    virtual QString dateTimeType() const = 0;
    // now() plus the whole seconds a parameter holds (":psegundos").
    virtual QString nowPlusSeconds(const QString& parameter) const = 0;
    // "select top N <columns>" / "select <columns>", and the matching tail ("" / "limit N").
    virtual QString selectFirst(int rows = 1) const = 0;
    virtual QString firstRowTail(int rows = 1) const = 0;
    // The head of a create table that does nothing when the table is there: "create table if not exists
    // t" / "if object_id('t') is null create table t".
    virtual QString createTableIfMissing(const QString& table) const
    {
        return QStringLiteral("create table if not exists ") + table;
    }
    // The type of a text column without a length limit.
    virtual QString unboundedText() const = 0;
    // What a column declared varchar(n) needs so that a longer value is refused ("" where the
    // database enforces declared lengths itself).
    virtual QString lengthCheck(const QString& column, int length) const = 0;
    // The call of the application's import procedure with :plinha, :prep, :pidempresa, :pidunidade.
    virtual QString importCall() const = 0;
    // The statements that take and give back the turn at the import procedure among every session of
    // the database, instances on other machines included (a lock the session holds); "" where the
    // database makes its calls take turns by itself.
    virtual QString importTurnTake() const { return {}; }
    virtual QString importTurnGiveBack() const { return {}; }
    // Whether the writers of one process must take turns on one lock (a database with one writer at a
    // time, which would otherwise make the others poll).
    virtual bool writersTakeTurns() const { return false; }

    // Opens `connectionName` for these settings through `db` and makes the AFD database reachable
    // under the name s.databaseAfd; throws DbError with the driver's text (or an "ALERTA: ") when it
    // cannot.
    virtual void open(Database& db, const QString& connectionName, const ConnectionSettings& s) const = 0;

protected:
    SqlDialect() = default;
};

} // namespace topdata
