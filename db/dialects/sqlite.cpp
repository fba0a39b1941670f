// SQLite: the application's database is a file, the AFD database a second file beside it, attached
// under the name of the setting databaseAFD.

#include "db/database.h"
#include "db/dialects/driver.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace topdata {

namespace {

// A SQLite file as a URI that opens it read-only and creates nothing beside it, which a user who may
// not write the folder could not do and root must not leave behind. While another connection has
// the file open (its -wal file exists), the journal and shared memory are used read-only as they
// are; otherwise the file is read as it stands (immutable: every committed write is in it).
QString uriSomenteLeitura(const QString& path)
{
    const bool emUso = QFileInfo::exists(path + QStringLiteral("-wal"));
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
           (emUso ? QStringLiteral("?mode=ro&readonly_shm=1") : QStringLiteral("?mode=ro&immutable=1"));
}

class Sqlite final : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("SQLite"); }

    QString now() const override { return QStringLiteral("datetime('now','localtime')"); }
    QString dateTimeType() const override { return QStringLiteral("datetime"); }
    QString nowPlusSeconds(const QString& parameter) const override
    {
        return QStringLiteral("datetime('now','localtime',%1 || ' seconds')").arg(parameter);
    }
    // Unix time: whole seconds since 1970 UTC.
    QString utcNow() const override { return QStringLiteral("cast(strftime('%s','now') as integer)"); }
    QString utcTimeType() const override { return QStringLiteral("integer"); }
    QString utcNowPlusSeconds(const QString& parameter) const override
    {
        return QStringLiteral("(cast(strftime('%s','now') as integer) + %1)").arg(parameter);
    }
    QString utcOfLocal(const QString& column) const override
    {
        return QStringLiteral("cast(strftime('%s',%1,'utc') as integer)").arg(column);
    }
    // The write lock is taken at the start: a transaction that would first read and later write could
    // otherwise fail at its first write when another connection wrote in between.
    QString beginTransaction() const override { return QStringLiteral("begin immediate"); }
    // A busy or locked file, memory, an interrupt, an I/O error, a full disk, a file that cannot be
    // opened: they pass. Anything else (a constraint the import's trigger raised, a missing table) is the
    // statement's own.
    bool passingFailure(const QSqlError& e) const override
    {
        bool ok = false;
        const int codigo = e.nativeErrorCode().toInt(&ok) & 0xff;
        static constexpr int kPassageiros[] = {5, 6, 7, 9, 10, 13, 14, 15}; // BUSY, LOCKED, NOMEM, INTERRUPT,
                                                                            // IOERR, FULL, CANTOPEN, PROTOCOL
        return ok && std::find(std::begin(kPassageiros), std::end(kPassageiros), codigo) != std::end(kPassageiros);
    }
    QString catalogTables(const QString& database) const override
    {
        return QStringLiteral("select name from %1.sqlite_master where type = 'table'").arg(delimited(database));
    }
    QString catalogColumns(const QString&) const override
    {
        return QStringLiteral("select name from pragma_table_info(:ptabela, :pbanco)");
    }
    // SQLite does not enforce declared lengths; a check keeps a value that the servers would refuse
    // from being stored here either.
    QString lengthCheck(const QString& column, int length) const override
    {
        return QStringLiteral(" check (length(%1) <= %2)").arg(column).arg(length);
    }
    QString importCall() const override
    {
        return QStringLiteral("insert into spImportaAfd (linha, rep, idempresa, idunidade) "
                              "values (:plinha, :prep, :pidempresa, :pidunidade)");
    }
    // The main file commits first: a kill before the AFD file's commit keeps the call and loses the line.
    QString importCallMarks() const override { return QStringLiteral("main.tbcoletachamada"); }
    // SQLite lets one writer in at a time and makes the others poll, sleeping up to 100 ms between
    // tries: the connections of one process (clocks worked on side by side) take turns instead.
    bool writersTakeTurns() const override { return true; }
    QString cacheSize(const QString& database) const override
    {
        return QStringLiteral("pragma ") + delimited(database) + QStringLiteral(".cache_size");
    }

    void open(Database& conexao, const QString& connectionName, const ConnectionSettings& s) const override
    {
        if (s.database.trimmed().isEmpty())
            throw DbError(QStringLiteral("nenhum arquivo de banco de dados SQLite configurado (chave Database)"));
        const QString path = QDir(s.baseDir).absoluteFilePath(s.database);
        if (!QFileInfo::exists(path))
            throw DbError(QStringLiteral("arquivo de banco de dados não encontrado: ") + path);
        // TOPDATA_SQLITE_ODBC names an ODBC driver of SQLite files ("SQLite3"): the file is then opened
        // through Qt's ODBC driver, as SQL Server is, so that the tests run the binding of values, the
        // placeholders and the error texts of the ODBC road on a SQLite file.
        const QString odbcDriver = qEnvironmentVariable("TOPDATA_SQLITE_ODBC");
        QSqlDatabase db;
        if (odbcDriver.isEmpty()) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
            // Clocks worked on side by side write the one file from connections of their own: a writer
            // waits its turn rather than failing. The connections of this process that write share one
            // cache, so that each does not hold its own copy of the schema (three tables per clock: with
            // 64 connections and 1,000 clocks, 450 MB against 80 MB); their writes take turns on a lock of
            // the process (writersTakeTurns), and their reads take no table locks (read_uncommitted
            // below), so the shared cache never makes a statement fail that would otherwise wait.
            QString opcoes = QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000");
            if (s.somenteLeitura) {
                db.setDatabaseName(uriSomenteLeitura(path));
                opcoes += QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
            } else {
                db.setDatabaseName(path);
                opcoes += QStringLiteral(";QSQLITE_ENABLE_SHARED_CACHE");
            }
            db.setConnectOptions(opcoes);
        } else {
            if (path.contains(QLatin1Char(';'))) // that driver reads the file name without braces
                throw DbError(QStringLiteral("arquivo SQLite com ';' no nome não abre por ODBC: ") + path);
            db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
            db.setDatabaseName(QStringLiteral("DRIVER=") + driver::braced(odbcDriver) + QStringLiteral(";DATABASE=") +
                               path + QStringLiteral(";TIMEOUT=5000") +
                               (s.somenteLeitura ? QStringLiteral(";NoCreat=1") : QString()));
        }
        if (!db.open())
            throw DbError(driver::errorText(db.lastError()));
        db = QSqlDatabase(); // the handle goes before the connection may be removed
        const QString afdPath = QFileInfo(path).absoluteDir().absoluteFilePath(s.databaseAfd + QStringLiteral(".db"));
        if (!QFileInfo::exists(afdPath)) {
            refuseNewAfdDatabaseOnceVisited(
                conexao, QStringLiteral("ALERTA: o banco AFD %1 (databaseAFD=%2) não existe e há relógios "
                                        "já visitados: nenhum banco novo é criado no seu lugar; confira "
                                        "databaseAFD no SISTEMA.INI ou restaure o arquivo")
                             .arg(afdPath, s.databaseAfd));
            if (s.somenteLeitura)
                return; // nothing collected yet, and nothing to create
        }
        if (s.somenteLeitura) {
            conexao.exec(QStringLiteral("attach database :parquivo as ") + delimited(s.databaseAfd),
                         {{QStringLiteral(":parquivo"), odbcDriver.isEmpty() ? uriSomenteLeitura(afdPath) : afdPath}});
            return;
        }
        // WAL keeps every committed statement across a crash of the process.
        conexao.exec(QStringLiteral("pragma journal_mode=WAL"));
        conexao.exec(QStringLiteral("pragma synchronous=NORMAL"));
        conexao.exec(QStringLiteral("pragma read_uncommitted=1")); // reads in the shared cache take no table locks
        conexao.exec(QStringLiteral("attach database :parquivo as ") + delimited(s.databaseAfd),
                     {{QStringLiteral(":parquivo"), afdPath}});
        // Journal mode and synchronous level belong to each database file: the attached one needs its own.
        conexao.exec(QStringLiteral("pragma ") + delimited(s.databaseAfd) + QStringLiteral(".journal_mode=WAL"));
        conexao.exec(QStringLiteral("pragma ") + delimited(s.databaseAfd) + QStringLiteral(".synchronous=NORMAL"));
    }
};

} // namespace

const SqlDialect& SqlDialect::sqlite()
{
    static const Sqlite d;
    return d;
}

} // namespace topdata
