// SQL Server, reached through ODBC; the AFD database is another database of the same server.

#include "db/database.h"
#include "db/dialects/driver.h"

#include <QSqlDatabase>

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
