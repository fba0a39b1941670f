// SQL Server, reached through ODBC; the AFD database is another database of the same server.

#include "db/dialects/transactsql.h"

#include "db/database.h"
#include "db/dialects/driver.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>

namespace topdata {

namespace {

// key=value;key=value as OLE DB writes it, keys folded to lower case. A value may be enclosed in
// double or single quotes, a doubled quote inside standing for one, so that it can hold ';' or
// blanks of its own; a value without quotes ends at the next ';' and loses its outer blanks. A
// doubled '=' in a key stands for one. Returns false (with what is wrong in *fault, never the
// value itself) when a quoted value has no closing quote or text follows its closing quote.
bool parsePairs(const QString& s, QHash<QString, QString>* pairs, QString* fault = nullptr)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        QString key;
        while (i < n && s.at(i) != QLatin1Char(';')) {
            if (s.at(i) == QLatin1Char('=')) {
                if (i + 1 < n && s.at(i + 1) == QLatin1Char('=')) {
                    key += QLatin1Char('=');
                    i += 2;
                    continue;
                }
                break;
            }
            key += s.at(i++);
        }
        key = key.trimmed().toLower();
        if (i >= n || s.at(i) == QLatin1Char(';')) { // a piece without '=' says nothing
            ++i;
            continue;
        }
        ++i; // the '='
        while (i < n && s.at(i).isSpace())
            ++i;
        QString value;
        if (i < n && (s.at(i) == QLatin1Char('"') || s.at(i) == QLatin1Char('\''))) {
            const QChar quote = s.at(i++);
            bool closed = false;
            while (i < n && !closed) {
                if (s.at(i) != quote) {
                    value += s.at(i++);
                } else if (i + 1 < n && s.at(i + 1) == quote) {
                    value += quote;
                    i += 2;
                } else {
                    closed = true;
                    ++i;
                }
            }
            while (i < n && s.at(i).isSpace())
                ++i;
            if (!closed || (i < n && s.at(i) != QLatin1Char(';'))) {
                if (fault)
                    *fault = (closed ? QStringLiteral("texto após as aspas do valor de ")
                                     : QStringLiteral("aspas sem fechamento no valor de ")) +
                             key;
                return false;
            }
        } else {
            qsizetype end = s.indexOf(QLatin1Char(';'), i);
            if (end < 0)
                end = n;
            value = s.mid(i, end - i).trimmed();
            i = end;
        }
        ++i; // the ';'
        if (!key.isEmpty())
            pairs->insert(key, value);
    }
    return true;
}

} // namespace

QString odbcConnectionString(const ConnectionSettings& s)
{
    QHash<QString, QString> given;
    QString fault;
    const bool valid = parsePairs(s.database, &given, &fault);
    // Already an ODBC connection string: its values are in braces, which OLE DB's rules do not read.
    const auto odbcKey =
        QRegularExpression(QStringLiteral("(^|;)\\s*driver\\s*="), QRegularExpression::CaseInsensitiveOption);
    if (given.contains(QStringLiteral("driver")) || (!valid && s.database.contains(odbcKey)))
        return s.database;
    if (!valid)
        throw DbError(QStringLiteral("cadeia de conexão inválida (chave Database): ") + fault);

    QString server = s.hostName;
    QString database = s.database;
    QString user = s.user;
    QString password = s.password;
    const bool oleDb = given.contains(QStringLiteral("provider")) || given.contains(QStringLiteral("data source")) ||
                       given.contains(QStringLiteral("initial catalog"));
    if (oleDb) {
        server = given.value(QStringLiteral("data source"), given.value(QStringLiteral("server"), s.hostName));
        database = given.value(QStringLiteral("initial catalog"), given.value(QStringLiteral("database")));
        if (user.isEmpty())
            user = given.value(QStringLiteral("user id"), given.value(QStringLiteral("uid")));
        if (password.isEmpty())
            password = given.value(QStringLiteral("password"), given.value(QStringLiteral("pwd")));
    }

    QString port;
    const qsizetype comma = server.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }

    QStringList parts;
    parts << QStringLiteral("DRIVER=") + driver::braced(s.odbcDriver);
    parts << QStringLiteral("SERVER=") + driver::braced(server);
    if (!port.isEmpty())
        parts << QStringLiteral("PORT=") + driver::braced(port);
    if (!database.isEmpty())
        parts << QStringLiteral("DATABASE=") + driver::braced(database);
    if (!user.isEmpty())
        parts << QStringLiteral("UID=") + driver::braced(user);
    if (!password.isEmpty())
        parts << QStringLiteral("PWD=") + driver::braced(password);
    if (s.odbcDriver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive))
        parts << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8");
    return parts.join(QLatin1Char(';'));
}

namespace {

class TransactSql final : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("SQL Server"); }

    QString delimited(const QString& name) const override
    {
        return QLatin1Char('[') + QString(name).replace(QLatin1Char(']'), QLatin1String("]]")) + QLatin1Char(']');
    }
    QString qualified(const QString& database, const QString& table) const override
    {
        return database + QLatin1String(".dbo.") + table;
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
        db.setDatabaseName(odbcConnectionString(s));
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
