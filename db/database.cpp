#include "db/database.h"

#include "db/dialects/driver.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <mutex>

namespace topdata {

namespace {

QAtomicInt g_connectionCounter;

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

// Reads every result that follows the current one to its end and returns the first error among them
// (an invalid error when there is none). A procedure without SET NOCOUNT ON answers with a row count
// per statement, and an error it raises after its first statement arrives only in a later result.
QSqlError readRemainingResults(QSqlQuery& q)
{
    while (q.nextResult()) {
        while (q.next()) {
        }
        if (q.lastError().isValid())
            break;
    }
    const QSqlError err = q.lastError();
    if (err.isValid())
        q.finish();
    return err;
}

// The writers of one process take turns here where the dialect asks for it (SQLite: otherwise a
// writer polls, sleeping up to 100 ms between tries, while the file is idle). Readers do not wait. A
// transaction keeps the turn to its end, its statements taking it again on the same thread.
std::recursive_mutex g_escritaEmTurnos;

} // namespace

struct Database::Prepared {
    QSqlQuery query;
    QStringList names;
};

Database::Database()
    : m_name(QStringLiteral("ConexaoBD-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{
}

Database::~Database()
{
    disconnect();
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

void Database::connect(const ConnectionSettings& s)
{
    disconnect();
    m_settings = s;
    m_suspeita = false;
    m_dialect = &SqlDialect::forProtocol(s.protocol);
    m_dialect->open(*this, m_name, s);
}

void Database::ensureConnected()
{
    if (!m_suspeita && isConnected())
        return;
    try {
        select(QStringLiteral("select 1 as um"));
        m_suspeita = false;
        return;
    } catch (const DbError&) {
    }
    try {
        connect(m_settings);
    } catch (const DbError& e) {
        throw DbError(e.message(), true);
    }
}

std::unique_lock<std::recursive_mutex> Database::vezDeEscrever() const
{
    if (m_dialect->writersTakeTurns())
        return std::unique_lock(g_escritaEmTurnos);
    return {};
}

void Database::falha(const QSqlError& error)
{
    const bool passageira = m_dialect->passingFailure(error) || !isConnected();
    if (passageira)
        m_suspeita = true;
    throw DbError(driver::errorText(error), passageira);
}

Database::Transacao::Transacao(Database& db)
    : m_db(db)
{
    m_vez = db.vezDeEscrever();
    if (!db.isConnected()) {
        db.m_suspeita = true;
        throw DbError(QStringLiteral("sem conexão com o banco de dados"), true);
    }
    const QString inicio = db.m_dialect->beginTransaction();
    if (inicio.isEmpty()) {
        QSqlDatabase conexao = QSqlDatabase::database(db.m_name, false);
        if (!conexao.transaction())
            db.falha(conexao.lastError());
    } else {
        db.exec(inicio);
    }
    m_aberta = true;
}

Database::Transacao::~Transacao()
{
    if (!m_aberta)
        return;
    // Statements prepared on the connection end before the rollback, which some drivers refuse otherwise.
    for (const auto& p : std::as_const(m_db.m_cache))
        p->query.finish();
    QSqlDatabase conexao = QSqlDatabase::database(m_db.m_name, false);
    if (m_db.m_dialect->beginTransaction().isEmpty())
        conexao.rollback();
    else
        QSqlQuery(conexao).exec(QStringLiteral("rollback"));
}

void Database::Transacao::commit()
{
    for (const auto& p : std::as_const(m_db.m_cache))
        p->query.finish();
    QSqlDatabase conexao = QSqlDatabase::database(m_db.m_name, false);
    if (m_db.m_dialect->beginTransaction().isEmpty()) {
        if (!conexao.commit())
            m_db.falha(conexao.lastError()); // the destructor rolls back what is left
    } else {
        QSqlQuery q(conexao);
        if (!q.exec(QStringLiteral("commit")))
            m_db.falha(q.lastError());
    }
    m_aberta = false;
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
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char(':')) {
            out += QLatin1String("::"); // a PostgreSQL cast, not a parameter
            ++i;
            continue;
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

Database::Prepared& Database::prepared(const QString& sql)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        if (!isConnected()) {
            m_suspeita = true;
            throw DbError(QStringLiteral("sem conexão com o banco de dados"), true);
        }
        auto p = std::make_shared<Prepared>();
        p->query = QSqlQuery(QSqlDatabase::database(m_name, false));
        p->query.setForwardOnly(true);
        if (!p->query.prepare(toPositional(sql, &p->names)))
            falha(p->query.lastError());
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
        const QSqlError error = q.lastError();
        q.finish();
        falha(error);
    }
}

int Database::exec(const QString& sql, const SqlParams& params)
{
    const std::unique_lock<std::recursive_mutex> vez = vezDeEscrever();
    QStringList names;
    if (params.empty() && (toPositional(sql, &names), names.isEmpty())) {
        // Run as it is, not prepared: a server may not prepare what it is (PostgreSQL prepares no
        // create table), and such a statement runs once.
        if (!isConnected()) {
            m_suspeita = true;
            throw DbError(QStringLiteral("sem conexão com o banco de dados"), true);
        }
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql))
            falha(q.lastError());
        const int linhas = q.numRowsAffected();
        if (const QSqlError e = readRemainingResults(q); e.isValid())
            falha(e);
        q.finish();
        return linhas;
    }
    Prepared& p = prepared(sql);
    bindAndRun(p, params);
    const int linhas = p.query.numRowsAffected();
    if (const QSqlError e = readRemainingResults(p.query); e.isValid())
        falha(e);
    p.query.finish();
    return linhas;
}

std::vector<QVariantHash> Database::select(const QString& sql, const SqlParams& params)
{
    std::vector<QVariantHash> rows;
    percorre(sql, params, [&rows](const QSqlRecord& r) {
        QVariantHash row;
        for (int c = 0; c < r.count(); ++c)
            row.insert(r.fieldName(c).toLower(), r.value(c));
        rows.push_back(std::move(row));
    });
    return rows;
}

void Database::percorre(const QString& sql, const SqlParams& params,
                        const std::function<void(const QSqlRecord&)>& porLinha)
{
    Prepared& p = prepared(sql);
    bindAndRun(p, params);
    QSqlQuery& q = p.query;
    try {
        while (q.next())
            porLinha(q.record());
    } catch (...) {
        q.finish(); // the rest of the result is not wanted
        throw;
    }
    const QSqlError err = q.lastError();
    if (err.isValid()) {
        q.finish();
        falha(err);
    }
    if (const QSqlError e = readRemainingResults(q); e.isValid())
        falha(e);
    q.finish();
}

} // namespace topdata
