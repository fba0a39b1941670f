// PostgreSQL: the application's database is a database of the server, the AFD database a schema in
// it (databaseAFD names the schema), so that one connection reaches both as SQL Server's does.

#include "db/database.h"
#include "db/dialects/driver.h"

#include <QSqlDatabase>
#include <QStringList>

namespace topdata {

namespace {

// A value of a libpq connection string: in single quotes, with \ and ' escaped.
QString conninfoValue(const QString& v)
{
    QString out = v;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

class PostgreSql final : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("PostgreSQL"); }

    QString now() const override { return QStringLiteral("localtimestamp(0)"); }
    QString dateTimeType() const override { return QStringLiteral("timestamp(0)"); }
    QString nowPlusSeconds(const QString& parameter) const override
    {
        return QStringLiteral("localtimestamp(0) + make_interval(secs => %1)").arg(parameter);
    }
    // A point in time, whatever the session's TimeZone; clock_timestamp() moves within a transaction.
    QString utcNow() const override { return QStringLiteral("clock_timestamp()"); }
    QString utcTimeType() const override { return QStringLiteral("timestamptz"); }
    QString utcNowPlusSeconds(const QString& parameter) const override
    {
        return QStringLiteral("(clock_timestamp() + make_interval(secs => %1))").arg(parameter);
    }
    QString utcOfLocal(const QString& column) const override
    {
        return QStringLiteral("cast(%1 as timestamptz)").arg(column);
    }
    QString utcRead(const QString& expression) const override
    {
        return QStringLiteral("cast(extract(epoch from %1) as bigint)").arg(expression);
    }
    QString shareLockTail() const override { return QStringLiteral(" for share"); }
    // By the SQLSTATE's class: the connection (08), a transaction rolled back by the server (40:
    // deadlock, serialization), resources (53), a lock not available (55), an operator's intervention
    // (57: statement timeout, server shutting down or starting), the system (58), or no answer at all.
    bool passingFailure(const QSqlError& e) const override
    {
        const QString estado = e.nativeErrorCode();
        if (estado.size() != 5)
            return true;
        static const QStringList kPassageiras{QStringLiteral("08"), QStringLiteral("40"), QStringLiteral("53"),
                                              QStringLiteral("55"), QStringLiteral("57"), QStringLiteral("58"),
                                              QStringLiteral("XX")};
        return kPassageiras.contains(estado.left(2));
    }
    QString catalogTables(const QString&) const override
    {
        return QStringLiteral("select c.relname as name from pg_catalog.pg_class c join pg_catalog.pg_namespace n "
                              "on n.oid = c.relnamespace where n.nspname = :pbanco and c.relkind in ('r', 'p')");
    }
    QString catalogColumns(const QString&) const override
    {
        return QStringLiteral("select a.attname as name from pg_catalog.pg_attribute a join pg_catalog.pg_class c on "
                              "c.oid = a.attrelid join pg_catalog.pg_namespace n on n.oid = c.relnamespace where "
                              "n.nspname = :pbanco and c.relname = :ptabela and a.attnum > 0 and not a.attisdropped");
    }
    // A function: the driver prepares every statement, and a procedure's CALL cannot be prepared.
    QString importCall() const override
    {
        return QStringLiteral("select spImportaAfd(:plinha, :prep, :pidempresa, :pidunidade)");
    }

    // An advisory lock of the statement's transaction on a key of the procedure's name, taken before the
    // call (the FROM item comes first) and let go by the server when the statement ends.
    QString importCallInTurn() const override
    {
        return QStringLiteral("select spImportaAfd(:plinha, :prep, :pidempresa, :pidunidade) "
                              "from pg_advisory_xact_lock(hashtext('spImportaAfd'))");
    }

    void open(Database& conexao, const QString& connectionName, const ConnectionSettings& s) const override
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        // HostName is a host name or address, with ":port" when the server does not listen on 5432.
        QString host = s.hostName.trimmed();
        const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && !host.contains(QLatin1Char(']')) && host.count(QLatin1Char(':')) == 1) {
            bool ok = false;
            const int port = host.mid(colon + 1).toInt(&ok);
            if (!ok || port <= 0 || port > 65535)
                throw DbError(QStringLiteral("porta inválida em HostName: ") + host.mid(colon + 1));
            db.setPort(port);
            host = host.left(colon);
        }
        db.setHostName(host);
        db.setDatabaseName(s.database);
        db.setUserName(s.user);
        db.setPassword(s.password);
        const int timeout = s.loginTimeoutSeconds > 0 ? s.loginTimeoutSeconds : kTempoLimiteConexaoPadrao;
        QString options = QStringLiteral("connect_timeout=%1;application_name=comunicacao-topdata").arg(timeout);
        QStringList servidor; // settings of the session, passed as the server's command-line options
        if (s.statementTimeoutSeconds > 0)
            servidor << QStringLiteral("-c statement_timeout=%1s").arg(s.statementTimeoutSeconds);
        if (s.somenteLeitura)
            servidor << QStringLiteral("-c default_transaction_read_only=on");
        if (!servidor.isEmpty())
            options += QStringLiteral(";options=") + conninfoValue(servidor.join(QLatin1Char(' ')));
        db.setConnectOptions(options);
        if (!db.open())
            throw DbError(driver::errorText(db.lastError()));
        db = QSqlDatabase();

        const SqlParams schema{{QStringLiteral(":pesquema"), s.databaseAfd}};
        const QString exists = QStringLiteral("select count(*) as qtde from pg_catalog.pg_namespace where nspname = :pesquema");
        if (conexao.select(exists, schema).front().value(QStringLiteral("qtde")).toInt() > 0)
            return;
        refuseNewAfdDatabaseOnceVisited(
            conexao, QStringLiteral("ALERTA: o esquema AFD %1 (databaseAFD) não existe no banco %2 e há relógios "
                                    "já visitados: nenhum esquema novo é criado no seu lugar; confira "
                                    "databaseAFD no SISTEMA.INI")
                         .arg(s.databaseAfd, s.database));
        if (s.somenteLeitura)
            return;
        try {
            conexao.exec(QStringLiteral("create schema if not exists ") + delimited(s.databaseAfd));
        } catch (const DbError&) {
            // Instances starting together on a new database: one makes the schema, the others find it.
            if (conexao.select(exists, schema).front().value(QStringLiteral("qtde")).toInt() == 0)
                throw;
        }
    }
};

} // namespace

const SqlDialect& SqlDialect::postgreSql()
{
    static const PostgreSql d;
    return d;
}

} // namespace topdata
