#pragma once

#include <QString>

class QSqlError;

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

    // What follows is ANSI SQL (SQLite and PostgreSQL speak it); a dialect overrides what it says otherwise.

    // A name as a delimited identifier: "a""b" (Transact-SQL: [a]]b]).
    virtual QString delimited(const QString& name) const;
    // A per-clock table in the AFD database: "db"."table" (Transact-SQL: [db].dbo.[table]).
    QString perClockTable(const QString& database, const QString& table) const;
    // The same table as the history names it, undelimited: db.table (Transact-SQL: db.dbo.table).
    QString perClockTableShown(const QString& database, const QString& table) const;
    // The server's current local date and time, and the type of a column that holds one.
    virtual QString now() const = 0;
    virtual QString dateTimeType() const = 0;
    // now() plus the whole seconds a parameter holds (":psegundos").
    virtual QString nowPlusSeconds(const QString& parameter) const = 0;
    // The server's clock in UTC, whatever the session's time zone or daylight saving time: what the
    // utility's own times are kept by (holds, instances alive, import states). The type of a column that
    // holds it, and that clock plus the whole seconds of a parameter.
    virtual QString utcNow() const = 0;
    virtual QString utcTimeType() const = 0;
    virtual QString utcNowPlusSeconds(const QString& parameter) const = 0;
    // The instant, as utcNow() gives it, of `column` written by now() (an earlier version's local time):
    // read by the zone the server's local time is in now (PostgreSQL: the session's TimeZone; SQLite:
    // this process's zone; SQL Server: the server's offset now).
    virtual QString utcOfLocal(const QString& column) const = 0;
    // What a column or expression of utcNow()'s type is selected through so that the driver hands back the
    // instant whatever the session's time zone: seconds since 1970 where the driver would give the
    // session's local time without its offset (PostgreSQL); the value as it is elsewhere (whole seconds
    // since 1970 on SQLite, UTC without a zone on SQL Server).
    virtual QString utcRead(const QString& expression) const { return expression; }
    // What makes a sub-select keep the rows it read from being changed by another session until the
    // statement's transaction ends: a hint after the table's name (Transact-SQL) or a tail after the
    // sub-select ("for share"); nothing where writers take turns on the whole database anyway.
    virtual QString shareLockHint() const { return {}; }
    virtual QString shareLockTail() const { return {}; }
    // The statement that begins a transaction of ours ("" : the driver's own).
    virtual QString beginTransaction() const { return {}; }
    // Whether the import procedure's call may share a transaction of ours with its "imported" mark.
    // False where the procedure may begin and roll back transactions of its own.
    virtual bool importCallInOurTransaction() const { return true; }
    // Where the AFD database and the tables the import procedure writes commit one after the other rather
    // than as one (SQLite's attached file in WAL mode: a kill between the two commits keeps only the
    // first, the procedure's), the table beside the procedure's tables where each call is marked in the
    // call's own commit, so that a line the AFD database lost is stored again without a second call;
    // "" where the two commit as one.
    virtual QString importCallMarks() const { return {}; }
    // Whether a failed statement may well succeed later as it is: the connection lost, the server
    // restarting, a statement or lock timeout, a deadlock or serialization failure. Anything else is the
    // statement's own fault (for the import call: the procedure refused the line).
    virtual bool passingFailure(const QSqlError& error) const = 0;
    // The catalog's names (column `name`) of the tables of database :pbanco, and of the columns of its
    // table :ptabela.
    virtual QString catalogTables(const QString& database) const = 0;
    virtual QString catalogColumns(const QString& database) const = 0;
    // The head of a query that returns its first rows, and its tail: "select" and "limit N"
    // (Transact-SQL: "select top N" and "").
    virtual QString selectFirst(int rows = 1) const;
    virtual QString firstRowTail(int rows = 1) const;
    // The head of a create table that does nothing when the table is there: "create table if not exists
    // t" (Transact-SQL: "if object_id('t') is null create table t").
    virtual QString createTableIfMissing(const QString& table) const;
    // The type of a text column without a length limit: "text".
    virtual QString unboundedText() const;
    // What a column declared varchar(n) needs so that a longer value is refused: "" where the
    // database enforces declared lengths itself.
    virtual QString lengthCheck(const QString& column, int length) const;
    // The call of the application's import procedure with :plinha, :prep, :pidempresa, :pidunidade.
    virtual QString importCall() const = 0;
    // The same call, in one statement, waiting first for its turn among every session of the database
    // (instances on other machines included) and giving the turn back when the call ends, failed or
    // not. importCall() where the database makes its calls take turns by itself.
    virtual QString importCallInTurn() const { return importCall(); }
    // Whether the writers of one process must take turns on one lock (a database with one writer at a
    // time, which would otherwise make the others poll).
    virtual bool writersTakeTurns() const { return false; }
    // The statement that reads, and followed by " = <KiB as a negative number>" sets, how many pages of
    // `database` the connection keeps in memory; "" where the server keeps its own. SQLite reads a whole
    // catalog table for every table it makes: a cache smaller than that table reads it again each time.
    virtual QString cacheSize(const QString& database) const
    {
        (void)database;
        return {};
    }

    // Opens `connectionName` for these settings through `db` and makes the AFD database reachable
    // under the name s.databaseAfd; throws DbError with the driver's text (or an "ALERTA: ") when it
    // cannot.
    virtual void open(Database& db, const QString& connectionName, const ConnectionSettings& s) const = 0;

protected:
    SqlDialect() = default;

    // A table of a database, both names as given: database.table (Transact-SQL: database.dbo.table).
    virtual QString qualified(const QString& database, const QString& table) const;

    // Called when the AFD database is missing: a new one is made only while no clock has a status. A
    // missing one once clocks were visited is a mistyped or changed databaseAFD, or a lost file, and a
    // new empty one would collect and import every record again: then the connection is closed and
    // DbError(alert) thrown.
    static void refuseNewAfdDatabaseOnceVisited(Database& db, const QString& alert);
};

} // namespace topdata
