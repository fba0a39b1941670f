#include "db/database.h"

#include "db/statements.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <mutex>

namespace topdata {

namespace {

QAtomicInt g_connectionCounter;

QString errorText(const QSqlError& e)
{
    QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("erro desconhecido do banco de dados") : t;
}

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

// Reads every result that follows the current one to its end and throws DbError with the driver's
// text of the first error among them. A procedure without SET NOCOUNT ON answers with a row count
// per statement, and an error it raises after its first statement arrives only in a later result.
void readRemainingResults(QSqlQuery& q)
{
    while (q.nextResult()) {
        while (q.next()) {
        }
        if (q.lastError().isValid())
            break;
    }
    const QSqlError err = q.lastError();
    if (err.isValid()) {
        q.finish();
        throw DbError(errorText(err));
    }
}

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

// An ODBC attribute value in braces, so that ';' or '}' inside it cannot start another attribute.
QString braced(const QString& v)
{
    return QLatin1Char('{') + QString(v).replace(QLatin1Char('}'), QLatin1String("}}")) + QLatin1Char('}');
}

} // namespace

Database::Database()
    : m_name(QStringLiteral("ConexaoBD-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{
}

Database::~Database()
{
    disconnect();
}

bool Database::isSqliteProtocol(const QString& protocol)
{
    const QString p = protocol.trimmed().toLower();
    return p == QLatin1String("sqlite") || p == QLatin1String("sqlite-3") || p == QLatin1String("sqlite3");
}

QString Database::odbcConnectionString(const ConnectionSettings& s)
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
    parts << QStringLiteral("DRIVER=") + braced(s.odbcDriver);
    parts << QStringLiteral("SERVER=") + braced(server);
    if (!port.isEmpty())
        parts << QStringLiteral("PORT=") + braced(port);
    if (!database.isEmpty())
        parts << QStringLiteral("DATABASE=") + braced(database);
    if (!user.isEmpty())
        parts << QStringLiteral("UID=") + braced(user);
    if (!password.isEmpty())
        parts << QStringLiteral("PWD=") + braced(password);
    if (s.odbcDriver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive))
        parts << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8");
    return parts.join(QLatin1Char(';'));
}

void Database::connect(const ConnectionSettings& s)
{
    disconnect();
    if (isSqliteProtocol(s.protocol)) {
        m_dialect = &SqlDialect::sqlite();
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
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            // Clocks worked on side by side write the one file from connections of their own: a writer
            // waits its turn rather than failing. The connections of this process that write share one
            // cache, so that each does not hold its own copy of the schema (three tables per clock: with
            // 64 connections and 1,000 clocks, 450 MB against 80 MB); their writes take turns on a lock of
            // the process (exec), and their reads take no table locks (read_uncommitted below), so the
            // shared cache never makes a statement fail that would otherwise wait.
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
            db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
            db.setDatabaseName(QStringLiteral("DRIVER=") + braced(odbcDriver) + QStringLiteral(";DATABASE=") + path +
                               QStringLiteral(";TIMEOUT=5000") +
                               (s.somenteLeitura ? QStringLiteral(";NoCreat=1") : QString()));
        }
        if (!db.open())
            throw DbError(errorText(db.lastError()));
        const QString afdPath = QFileInfo(path).absoluteDir().absoluteFilePath(s.databaseAfd + QStringLiteral(".db"));
        if (!QFileInfo::exists(afdPath)) {
            // Created on first use only: a file missing once clocks were visited is a mistyped or
            // changed databaseAFD, or a lost file, and a new empty one would collect and import every
            // record again.
            if (!select(sql::relogiosComStatus()).empty()) {
                const QString texto = QStringLiteral("ALERTA: o banco AFD %1 (databaseAFD=%2) não existe e há relógios "
                                                     "já visitados: nenhum banco novo é criado no seu lugar; confira "
                                                     "databaseAFD no SISTEMA.INI ou restaure o arquivo")
                                          .arg(afdPath, s.databaseAfd);
                db = QSqlDatabase(); // the handle goes before the connection is removed
                disconnect();
                throw DbError(texto);
            }
            if (s.somenteLeitura)
                return; // nothing collected yet, and nothing to create
        }
        if (s.somenteLeitura) {
            exec(QStringLiteral("attach database :arquivo as ") + m_dialect->delimited(s.databaseAfd),
                 {{QStringLiteral(":arquivo"), odbcDriver.isEmpty() ? uriSomenteLeitura(afdPath) : afdPath}});
            return;
        }
        // WAL keeps every committed statement across a crash of the process.
        exec(QStringLiteral("pragma journal_mode=WAL"));
        exec(QStringLiteral("pragma synchronous=NORMAL"));
        exec(QStringLiteral("pragma read_uncommitted=1")); // reads in the shared cache take no table locks
        exec(QStringLiteral("attach database :arquivo as ") + m_dialect->delimited(s.databaseAfd),
             {{QStringLiteral(":arquivo"), afdPath}});
        // Journal mode and synchronous level belong to each database file: the attached one needs its own.
        exec(QStringLiteral("pragma ") + m_dialect->delimited(s.databaseAfd) + QStringLiteral(".journal_mode=WAL"));
        exec(QStringLiteral("pragma ") + m_dialect->delimited(s.databaseAfd) + QStringLiteral(".synchronous=NORMAL"));
        return;
    }

    m_dialect = &SqlDialect::transactSql();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
    db.setDatabaseName(odbcConnectionString(s));
    // Without a login timeout the driver waits for ever on a server that accepts and never answers.
    const int timeout = s.loginTimeoutSeconds > 0 ? s.loginTimeoutSeconds : kTempoLimiteConexaoPadrao;
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(timeout) +
                         (s.somenteLeitura ? QStringLiteral(";SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY") : QString()));
    if (!db.open())
        throw DbError(errorText(db.lastError()));
}

void Database::disconnect()
{
    m_cache.clear(); // every query goes before its connection
    if (QSqlDatabase::contains(m_name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
}

bool Database::isConnected() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QString Database::toPositional(const QString& sql, QStringList* names)
{
    QString out;
    out.reserve(sql.size());
    QChar closing; // the character that ends the quoted text we are in, if any
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!closing.isNull()) {
            out += c;
            if (c == closing) {
                if (i + 1 < sql.size() && sql.at(i + 1) == closing)
                    out += sql.at(++i); // a doubled closing character stands for itself
                else
                    closing = QChar();
            }
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            closing = c;
        } else if (c == QLatin1Char('[')) {
            closing = QLatin1Char(']');
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() &&
                   (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            if (names)
                names->append(sql.mid(i, j - i));
            out += QLatin1Char('?');
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

struct Database::Prepared {
    QSqlQuery query;
    QStringList names;
};

Database::Prepared& Database::prepared(const QString& sql)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        if (!isConnected())
            throw DbError(QStringLiteral("sem conexão com o banco de dados"));
        auto p = std::make_shared<Prepared>();
        p->query = QSqlQuery(QSqlDatabase::database(m_name, false));
        p->query.setForwardOnly(true);
        if (!p->query.prepare(toPositional(sql, &p->names)))
            throw DbError(errorText(p->query.lastError()));
        if (m_cache.size() > 64)
            m_cache.clear();
        it = m_cache.insert(sql, p);
    }
    return *it.value();
}

void Database::bindAndRun(Prepared& p, const SqlParams& params)
{
    QSqlQuery& q = p.query;
    const QStringList& names = p.names;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        auto found = std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
        if (found == params.end())
            throw DbError(QStringLiteral("parâmetro sem valor: ") + name);
        // Text is never sent as SQL NULL: Qt binds a null QString as NULL, an empty status included.
        const QVariant& v = found->second;
        if (v.typeId() == QMetaType::QString && v.toString().isNull())
            q.bindValue(int(i), QString(QLatin1String("")));
        else
            q.bindValue(int(i), v);
    }
    if (!q.exec()) {
        const QString text = errorText(q.lastError());
        q.finish();
        throw DbError(text);
    }
}

namespace {
// SQLite lets one writer in at a time and makes the others poll, sleeping up to 100 ms between tries:
// the connections of one process (clocks worked on side by side) take turns here instead, so the file
// is never idle while a writer sleeps. Readers do not wait for writers in WAL mode.
std::mutex g_escritaSqlite;
} // namespace

void Database::exec(const QString& sql, const SqlParams& params)
{
    std::unique_lock<std::mutex> vez;
    if (m_dialect->kind() == SqlDialect::Kind::Sqlite)
        vez = std::unique_lock(g_escritaSqlite);
    Prepared& p = prepared(sql);
    bindAndRun(p, params);
    readRemainingResults(p.query);
    p.query.finish();
}

std::vector<QVariantHash> Database::select(const QString& sql, const SqlParams& params)
{
    Prepared& p = prepared(sql);
    bindAndRun(p, params);
    QSqlQuery& q = p.query;
    std::vector<QVariantHash> rows;
    while (q.next()) {
        const QSqlRecord r = q.record();
        QVariantHash row;
        for (int c = 0; c < r.count(); ++c)
            row.insert(r.fieldName(c).toLower(), r.value(c));
        rows.push_back(std::move(row));
    }
    const QSqlError err = q.lastError();
    if (err.isValid()) {
        q.finish();
        throw DbError(errorText(err));
    }
    readRemainingResults(q);
    q.finish();
    return rows;
}

} // namespace topdata
