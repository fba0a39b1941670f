/*
 * Turns a connection file into the ways a test reaches a PostgreSQL server: Qt connections,
 * utility settings and settings-file lines. Databases are created and dropped through a
 * short-lived connection to the `postgres` database, since a server cannot drop the database a
 * session is connected to. The caller keeps the name createDatabase returns and passes it to
 * dropDatabase when done.
 */
#include "standins/testserver.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace topdata {

std::optional<TestServer> TestServer::fromFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the test server's connection file %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    QHash<QString, QString> keys;
    // Only the first '=' splits a line, so "password=a=b" gives the value "a=b". Trimming also
    // takes off the '\r' of a CRLF file. Lines without '=' or starting with it are skipped, and a
    // repeated key keeps its last value.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (const qsizetype eq = line.indexOf('='); eq > 0)
            keys.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)).trimmed());
    for (const char* key : {"host", "port", "user", "password"}) {
        if (!keys.contains(QLatin1String(key))) {
            *error = QStringLiteral("%1 has no %2= line").arg(path, QLatin1String(key));
            return std::nullopt;
        }
    }
    TestServer s;
    s.m_host = keys.value(QStringLiteral("host"));
    s.m_port = keys.value(QStringLiteral("port")).toInt();
    s.m_user = keys.value(QStringLiteral("user"));
    s.m_password = keys.value(QStringLiteral("password"));
    return s;
}

QSqlDatabase TestServer::connection(const QString& name, const QString& database) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(m_host);
    db.setPort(m_port);
    db.setUserName(m_user);
    db.setPassword(m_password);
    db.setDatabaseName(database);
    return db;
}

bool TestServer::onServer(const QString& statement, QString* error) const
{
    // A fresh name for each call, because adding a connection under a name in use would replace
    // the existing one.
    const QString name = QStringLiteral("test-server-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = connection(name, QStringLiteral("postgres"));
        if (!db.open()) {
            *error = db.lastError().text();
        } else if (QSqlQuery q(db); !q.exec(statement)) {
            *error = q.lastError().text() + QStringLiteral("\n") + statement;
        } else {
            ok = true;
        }
    }
    // Called after the block above has destroyed the connection and its query: Qt warns when a
    // connection is removed while handles to it remain.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

std::optional<QString> TestServer::createDatabase(const QString& prefix, QString* error) const
{
    // Id128 gives 32 hexadecimal digits without hyphens, which fit in an unquoted identifier. The
    // prefix must start with a letter and be in lower case: PostgreSQL folds unquoted names, while
    // dropDatabase quotes the name exactly as returned.
    const QString name = prefix + QUuid::createUuid().toString(QUuid::Id128);
    if (!onServer(QStringLiteral("create database ") + name, error))
        return std::nullopt;
    return name;
}

bool TestServer::dropDatabase(const QString& database, QString* error) const
{
    return onServer(QStringLiteral("drop database if exists \"%1\" with (force)").arg(database), error);
}

ConnectionSettings TestServer::settings(const QString& database, const QString& databaseAfd) const
{
    ConnectionSettings s;
    s.protocol = QStringLiteral("postgresql");
    s.hostName = m_host + QLatin1Char(':') + QString::number(m_port);
    s.database = database;
    s.user = m_user;
    s.password = m_password;
    s.databaseAfd = databaseAfd;
    return s;
}

QString TestServer::iniLines(const QString& database, const QString& databaseAfd) const
{
    // The last four values go in through one arg() call, so a "%6" inside a user name is kept as
    // text and not taken for a placeholder.
    return QStringLiteral("Protocol=postgresql\r\nHostName=%1:%2\r\nDatabase=%3\r\nUser=%4\r\nPassword=%5\r\n"
                          "databaseAFD=%6\r\n")
        .arg(m_host)
        .arg(m_port)
        .arg(database, m_user, QString::fromLatin1(m_password.toUtf8().toBase64()), databaseAfd);
}

} // namespace topdata
