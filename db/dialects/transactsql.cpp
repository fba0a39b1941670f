// SQL Server, reached through ODBC; the AFD database is another database of the same server.

#include "db/database.h"
#include "db/dialects/driver.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>

namespace topdata {

namespace {

class TransactSql final : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("SQL Server"); }

    QString delimited(const QString& name) const override
    {
        return QLatin1Char('[') + QString(name).replace(QLatin1Char(']'), QLatin1String("]]")) + QLatin1Char(']');
    }
    QString perClockTable(const QString& database, const QString& table) const override
    {
        return delimited(database) + QLatin1String(".dbo.") + delimited(table);
    }
    QString now() const override { return QStringLiteral("getdate()"); }
    QString dateTimeType() const override { return QStringLiteral("datetime"); }
    QString nowPlusSeconds(const QString& parameter) const override
    {
        return QStringLiteral("dateadd(second, %1, getdate())").arg(parameter);
    }
    QString utcNow() const override { return QStringLiteral("sysutcdatetime()"); }
    QString utcTimeType() const override { return QStringLiteral("datetime2(0)"); }
    QString utcNowPlusSeconds(const QString& parameter) const override
    {
        return QStringLiteral("dateadd(second, %1, sysutcdatetime())").arg(parameter);
    }
    QString utcOfLocal(const QString& column) const override
    {
        return QStringLiteral("dateadd(minute, -datepart(tzoffset, sysdatetimeoffset()), %1)").arg(column);
    }
    QString shareLockHint() const override { return QStringLiteral(" with (repeatableread)"); }
    // The procedure may begin and roll back transactions of its own: its call stays outside ours.
    bool importCallInOurTransaction() const override { return false; }
    // A lost or refused connection, a timeout, a deadlock victim, a lock timeout, the server shutting
    // down or short of memory: by the ODBC state or SQL Server's error number the driver reports.
    // Anything else (a user error of the procedure, a constraint, a missing object) is the statement's own.
    bool passingFailure(const QSqlError& e) const override
    {
        const QString texto = e.nativeErrorCode() + QLatin1Char(' ') + e.text();
        for (const char* estado : {"08S01", "08001", "08003", "08004", "08007", "HYT00", "HYT01", "40001"})
            if (texto.contains(QLatin1String(estado)))
                return true;
        bool ok = false;
        const int numero = e.nativeErrorCode().section(QLatin1Char(';'), 0, 0).trimmed().toInt(&ok);
        static const QList<int> kPassageiros{-2,   64,   121,  233,  701,  1205,  1222,  3960,  6005,
                                             8645, 10053, 10054, 10060, 17142, 40197, 40501, 40613};
        return ok && kPassageiros.contains(numero);
    }
    QString catalogTables(const QString& database) const override
    {
        return QStringLiteral("select name from %1.sys.tables").arg(delimited(database));
    }
    QString catalogColumns(const QString& database) const override
    {
        return QStringLiteral("select c.name from %1.sys.columns c join %1.sys.tables t on t.object_id = c.object_id "
                              "where t.name = :ptabela")
            .arg(delimited(database));
    }
    QString selectFirst(int rows) const override { return QStringLiteral("select top %1").arg(rows); }
    QString firstRowTail(int) const override { return {}; }
    QString createTableIfMissing(const QString& table) const override
    {
        return QStringLiteral("if object_id('%1') is null\ncreate table %2")
            .arg(QString(table).replace(QLatin1Char('\''), QLatin1String("''")), table);
    }
    QString unboundedText() const override { return QStringLiteral("nvarchar(max)"); }
    QString importCall() const override
    {
        return QStringLiteral("exec spImportaAfd :plinha, :prep, :pidempresa, :pidunidade");
    }

    // A lock of the session (the procedure may begin and roll back transactions of its own), given back
    // in the same batch after the call or, when the call fails, before its error goes on to the caller.
    QString importCallInTurn() const override
    {
        return QStringLiteral(
            "declare @r int; exec @r = sp_getapplock @Resource = 'spImportaAfd', @LockMode = 'Exclusive', "
            "@LockOwner = 'Session', @LockTimeout = -1; "
            "if @r < 0 begin raiserror('sp_getapplock spImportaAfd: %d', 16, 1, @r); return; end; "
            "begin try exec spImportaAfd :plinha, :prep, :pidempresa, :pidunidade; end try "
            "begin catch exec sp_releaseapplock @Resource = 'spImportaAfd', @LockOwner = 'Session'; throw; end catch; "
            "exec sp_releaseapplock @Resource = 'spImportaAfd', @LockOwner = 'Session'");
    }

    void open(Database&, const QString& connectionName, const ConnectionSettings& s) const override
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
        db.setDatabaseName(Database::odbcConnectionString(s));
        // Without a login timeout the driver waits for ever on a server that accepts and never answers.
        const int timeout = s.loginTimeoutSeconds > 0 ? s.loginTimeoutSeconds : kTempoLimiteConexaoPadrao;
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(timeout) +
                             (s.somenteLeitura ? QStringLiteral(";SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY") : QString()));
        if (!db.open())
            throw DbError(driver::errorText(db.lastError()));
    }
};

} // namespace

const SqlDialect& SqlDialect::transactSql()
{
    static const TransactSql d;
    return d;
}

} // namespace topdata
