/*
 * Builds a deployment folder's SQLite databases and its INI in separate steps, each reporting
 * failure through `failed`. The database steps open a short-lived connection through `onDatabase`
 * and hand it to a static overload or to `runScript`, so a caller that already holds a connection
 * can run the same SQL. The object keeps only the folder's path and creates no folder itself.
 * `addClock` inserts into tbrep, so the schema has to be there first.
 */
#include "standins/deploymentfolder.h"

#include "db/sqlscript.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace topdata {

namespace {

// Returning false lets a caller report and fail in one expression, as in `q.exec() ||
// failed(...)`. A null `error` just drops the reason.
bool failed(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

DeploymentFolder::DeploymentFolder(QString dir)
    : m_dir(std::move(dir))
{
}

QString DeploymentFolder::path(const QString& name) const
{
    return m_dir + QLatin1Char('/') + name;
}

QString DeploymentFolder::scriptsDir()
{
    return QStringLiteral(TOPDATA_SQL_SCRIPTS);
}

bool DeploymentFolder::runScript(QSqlDatabase db, const QString& script, const QString& idrep, QString* error)
{
    QFile f(scriptsDir() + QLatin1Char('/') + script);
    if (!f.open(QIODevice::ReadOnly))
        return failed(error, QStringLiteral("cannot read %1: %2").arg(f.fileName(), f.errorString()));
    QString text = QString::fromUtf8(f.readAll());
    // Doubling the quotes keeps the value inside a double-quoted SQL identifier: `a"b` goes in as
    // `a""b`. An empty `idrep` leaves the script's text as it is.
    if (!idrep.isEmpty())
        text.replace(QStringLiteral("IDREP"), QString(idrep).replace(QLatin1Char('"'), QLatin1String("\"\"")));
    // The SQLite driver executes one statement per call, hence the split. No transaction is opened
    // here: if the third statement fails, the effects of the first two stay unless the script or
    // caller holds one.
    for (const QString& statement : sqlScriptStatements(text)) {
        QSqlQuery q(db);
        if (!q.exec(statement))
            return failed(error, QStringLiteral("%1: %2\n%3").arg(script, q.lastError().text(), statement));
    }
    return true;
}

template <typename Work> bool DeploymentFolder::onDatabase(const QString& file, QString* error, Work work)
{
    // Adding a connection under a name already in use would replace that one, so each call gets a
    // fresh name.
    const QString name = QStringLiteral("deployment-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path(file));
        ok = db.open() ? work(db) : failed(error, QStringLiteral("%1: %2").arg(file, db.lastError().text()));
        db.close();
    }
    // The block above has ended by now, so no `QSqlDatabase` handle remains here; Qt warns when a
    // connection is removed while still in use.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool DeploymentFolder::createAppDatabase(QString* error)
{
    return onDatabase(kAppDatabase, error,
                      [&](QSqlDatabase db) { return runScript(db, QStringLiteral("sqlite/schema.sql"), {}, error); });
}

bool DeploymentFolder::addClock(const ClockEntry& clock, QString* error)
{
    return onDatabase(kAppDatabase, error, [&](QSqlDatabase db) { return addClock(db, clock, error); });
}

bool DeploymentFolder::addClock(QSqlDatabase app, const ClockEntry& c, QString* error)
{
    QSqlQuery q(app);
    q.prepare(QStringLiteral("insert into tbrep (idempresa, idunidade, idrep, descricao, ip, portaip, "
                             "modeloequipamento, ativo, comunicalocal) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Binding is positional: this order must match the column list above.
    for (const QVariant& v :
         {QVariant(c.idempresa), QVariant(c.idunidade), QVariant(c.idrep), QVariant(c.descricao), QVariant(c.ip),
          QVariant(c.porta), QVariant(c.modelo), QVariant(c.ativo), QVariant(c.comunicalocal)})
        q.addBindValue(v);
    return q.exec() || failed(error, QStringLiteral("tbrep: ") + q.lastError().text());
}

bool DeploymentFolder::addClockTables(const QString& idrep, QString* error)
{
    return onDatabase(kAfdDatabase + QStringLiteral(".db"), error,
                      [&](QSqlDatabase db) { return addClockTables(db, idrep, error); });
}

bool DeploymentFolder::addClockTables(QSqlDatabase afd, const QString& idrep, QString* error)
{
    return runScript(afd, QStringLiteral("sqlite/clock-tables.sql"), idrep, error);
}

QString DeploymentFolder::sqliteIniLines()
{
    // The first value carries its extension and the second does not.
    return QStringLiteral("Protocol=sqlite\r\nDatabase=%1\r\ndatabaseAFD=%2\r\n").arg(kAppDatabase, kAfdDatabase);
}

bool DeploymentFolder::writeIni(const QString& lines, QString* error, bool sqlite)
{
    QFile f(path(QStringLiteral("SISTEMA.INI")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed(error, QStringLiteral("SISTEMA.INI: ") + f.errorString());
    // `lines` is appended as given, so the caller supplies its line endings.
    const QString text = QStringLiteral("[config]\r\n") + (sqlite ? sqliteIniLines() : QString()) + lines;
    return f.write(text.toUtf8()) >= 0 || failed(error, QStringLiteral("SISTEMA.INI: ") + f.errorString());
}

} // namespace topdata
