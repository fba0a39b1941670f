#include "support/appfixture.h"


#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace topdata::test {

namespace {

// host, port, user and password of the test server, from the file TOPDATA_POSTGRES names.
QHash<QString, QString> serverSettings()
{
    QHash<QString, QString> out;
    QFile f(qEnvironmentVariable("TOPDATA_POSTGRES"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                out.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)).trimmed());
        }
    }
    return out;
}

// A connection to a database of the test server.
QSqlDatabase serverConnection(const QString& name, const QString& database)
{
    const QHash<QString, QString> s = serverSettings();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(s.value(QStringLiteral("host")));
    db.setPort(s.value(QStringLiteral("port")).toInt());
    db.setUserName(s.value(QStringLiteral("user")));
    db.setPassword(s.value(QStringLiteral("password")));
    db.setDatabaseName(database);
    return db;
}

// Runs one statement on the server's maintenance database.
void onServer(const QString& statement)
{
    const QString name = QStringLiteral("fixture-server-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = serverConnection(name, QStringLiteral("postgres"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(statement)) << q.lastError().text().toStdString() << "\n" << statement.toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

bool AppFixture::onPostgres()
{
    return !qEnvironmentVariableIsEmpty("TOPDATA_POSTGRES");
}

void AppFixture::SetUp()
{
    m_view.answerErrorBoxes = true;
    ASSERT_TRUE(m_dir.isValid());
    m_folder.emplace(m_dir.path());
    QString error;
    if (onPostgres()) {
        ASSERT_FALSE(serverSettings().isEmpty())
            << "no test server in " << qPrintable(qEnvironmentVariable("TOPDATA_POSTGRES"));
        m_connection = QStringLiteral("fixture-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_serverDatabase = QStringLiteral("teste_") + QUuid::createUuid().toString(QUuid::Id128);
        onServer(QStringLiteral("create database ") + m_serverDatabase);
        QSqlDatabase db = serverConnection(m_connection, m_serverDatabase);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        ASSERT_TRUE(DeploymentFolder::runScript(db, QStringLiteral("postgresql/schema.sql"), {}, &error))
            << error.toStdString();
        return;
    }
    ASSERT_TRUE(m_folder->createAppDatabase(&error)) << error.toStdString();
    m_connection = QStringLiteral("fixture-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path(DeploymentFolder::kAppDatabase));
        ASSERT_TRUE(db.open());
        QSqlQuery attach(db);
        ASSERT_TRUE(attach.exec(
            QStringLiteral("attach database '%1' as %2")
                .arg(path(DeploymentFolder::kAfdDatabase + QStringLiteral(".db")), DeploymentFolder::kAfdDatabase)));
    }
}

void AppFixture::TearDown()
{
    m_core.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    if (!m_serverDatabase.isEmpty())
        onServer(QStringLiteral("drop database if exists %1 with (force)").arg(m_serverDatabase));
}

void AppFixture::writeIni(const QString& configBody)
{
    QString error;
    ASSERT_TRUE(m_folder->writeIni(configBody, &error, false)) << error.toStdString();
}

void AppFixture::writeSqliteIni(const QString& extra)
{
    QString error;
    if (onPostgres()) {
        const QHash<QString, QString> s = serverSettings();
        writeIni(QStringLiteral("Protocol=postgresql\r\nHostName=%1:%2\r\nDatabase=%3\r\nUser=%4\r\nPassword=%5\r\n"
                                "databaseAFD=%6\r\n")
                     .arg(s.value(QStringLiteral("host")), s.value(QStringLiteral("port")), m_serverDatabase,
                          s.value(QStringLiteral("user")),
                          QString::fromLatin1(s.value(QStringLiteral("password")).toUtf8().toBase64()),
                          DeploymentFolder::kAfdDatabase) +
                 extra);
        return;
    }
    ASSERT_TRUE(m_folder->writeIni(extra, &error)) << error.toStdString();
}

void AppFixture::addClock(const QString& idrep, const QString& descricao, int porta, const QString& modelo,
                          const QString& ativo, const QString& comunicalocal, int idempresa, int idunidade)
{
    ClockEntry c;
    c.idrep = idrep;
    c.descricao = descricao;
    c.porta = porta;
    c.modelo = modelo;
    c.ativo = ativo;
    c.comunicalocal = comunicalocal;
    c.idempresa = idempresa;
    c.idunidade = idunidade;
    QString error;
    ASSERT_TRUE(DeploymentFolder::addClock(QSqlDatabase::database(m_connection, false), c, &error))
        << error.toStdString();
}

void AppFixture::addClockTables(const QString& idrep)
{
    QString error;
    if (onPostgres()) {
        ASSERT_TRUE(DeploymentFolder::runScript(QSqlDatabase::database(m_connection, false),
                                                QStringLiteral("postgresql/clock-tables.sql"), idrep, &error))
            << error.toStdString();
        return;
    }
    ASSERT_TRUE(m_folder->addClockTables(idrep, &error)) << error.toStdString();
}

void AppFixture::queueEmployee(const QString& idrep, int n, const QString& pis)
{
    sql(QStringLiteral("insert into tbcolaborador (idempresa, idunidade, idcolaborador, cpf, pis, nome) "
                       "values (1, 1, %1, '', '%2', 'Colaborador %1')")
            .arg(n)
            .arg(pis));
    sql(QStringLiteral("insert into marvessa_afd.\"tbenviorep_%1\" (pis, enviar, estanorep, repcolaborador) "
                       "values ('%2', 'S', 'N', 'S')")
            .arg(idrep, pis));
}

ConnectionSettings AppFixture::connectionSettings()
{
    ConnectionSettings c;
    c.databaseAfd = DeploymentFolder::kAfdDatabase;
    c.baseDir = m_dir.path();
    if (onPostgres()) {
        const QHash<QString, QString> s = serverSettings();
        c.protocol = QStringLiteral("postgresql");
        c.hostName = s.value(QStringLiteral("host")) + QLatin1Char(':') + s.value(QStringLiteral("port"));
        c.database = m_serverDatabase;
        c.user = s.value(QStringLiteral("user"));
        c.password = s.value(QStringLiteral("password"));
    } else {
        c.protocol = QStringLiteral("sqlite");
        c.database = DeploymentFolder::kAppDatabase;
    }
    return c;
}

void AppFixture::recusa(const QString& nome, const QString& evento, const QString& tabela, const QString& condicao,
                        const QString& mensagem)
{
    if (onPostgres()) {
        sql(QStringLiteral("create function marvessa_afd.%1() returns trigger language plpgsql as $$ begin "
                           "if %2 then raise exception '%3'; end if; return new; end $$")
                .arg(nome, condicao, mensagem));
        sql(QStringLiteral("create trigger %1 %2 on marvessa_afd.\"%3\" for each row execute function marvessa_afd.%1()")
                .arg(nome, evento, tabela));
        return;
    }
    sql(QStringLiteral("create trigger marvessa_afd.%1 %2 on \"%3\" when %4 begin select raise(abort, '%5'); end")
            .arg(nome, evento, tabela, condicao, mensagem));
}

void AppFixture::retiraRecusa(const QString& nome, const QString& tabela)
{
    if (onPostgres())
        sql(QStringLiteral("drop trigger %1 on marvessa_afd.\"%2\"").arg(nome, tabela));
    else
        sql(QStringLiteral("drop trigger marvessa_afd.%1").arg(nome));
}

bool AppFixture::afdTableExists(const QString& name, bool anyCase)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (onPostgres())
        q.prepare(anyCase ? QStringLiteral("select count(*) from information_schema.tables "
                                           "where table_schema = 'marvessa_afd' and lower(table_name) = lower(?)")
                          : QStringLiteral("select count(*) from information_schema.tables "
                                           "where table_schema = 'marvessa_afd' and table_name = ?"));
    else
        q.prepare(QStringLiteral("select count(*) from marvessa_afd.sqlite_master where type = 'table' and name = ?") +
                  (anyCase ? QStringLiteral(" collate nocase") : QString()));
    q.addBindValue(name);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    const bool exists = q.next() && q.value(0).toInt() > 0;
    q.finish(); // a read left open would lock out a writer
    return exists;
}

QSqlQuery AppFixture::sql(const QString& statement)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    EXPECT_TRUE(q.exec(statement)) << q.lastError().text().toStdString() << "\n" << statement.toStdString();
    return q;
}

QVariant AppFixture::scalar(const QString& statement)
{
    QSqlQuery q = sql(statement);
    return q.next() ? q.value(0) : QVariant();
}

TfmMain& AppFixture::core()
{
    if (!m_core) {
        m_core = std::make_unique<TfmMain>(m_view, path(QStringLiteral("comunicacao-topdata")), m_time);
        m_core->FormCreate();
    }
    return *m_core;
}

} // namespace topdata::test
