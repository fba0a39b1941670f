/*
 * Gives each test databases of its own, in SQLite files or, when TOPDATA_POSTGRES is set, on a
 * test server. SetUp builds them and opens a uniquely named connection; the helpers look it up by
 * that name to insert clocks and employees, plant failing triggers and run queries, branching on
 * onPostgres where the SQL differs. Settings have to be written before the first core() call,
 * which builds the core under test, and TearDown releases the core before the connection and the
 * connection before the server's database.
 */
#include "support/appfixture.h"

#include "standins/testserver.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace topdata::test {

namespace {

// The test server TOPDATA_POSTGRES names (its connection file); none when it cannot be read.
const std::optional<TestServer>& server(QString* error = nullptr)
{
    // Both are statics, so the file is read once per process; the kept reason lets later callers
    // still learn why that one read failed.
    static QString reason;
    static const std::optional<TestServer> s = TestServer::fromFile(qEnvironmentVariable("TOPDATA_POSTGRES"), &reason);
    if (error)
        *error = reason;
    return s;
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
        // The optional is empty when the file could not be read, so this check has to precede the
        // dereferences below.
        ASSERT_TRUE(server(&error)) << error.toStdString();
        m_connection = QStringLiteral("fixture-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const std::optional<QString> banco = server()->createDatabase(QStringLiteral("teste_"), &error);
        ASSERT_TRUE(banco) << error.toStdString();
        // Stored before the connection opens: GoogleTest runs TearDown even after a fatal failure
        // here, and it drops whatever name is set.
        m_serverDatabase = *banco;
        QSqlDatabase db = server()->connection(m_connection, m_serverDatabase);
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
        // An attachment belongs to this connection alone; the alias lets marvessa_afd.table be
        // written here just as with the PostgreSQL schema.
        ASSERT_TRUE(attach.exec(
            QStringLiteral("attach database '%1' as %2")
                .arg(path(DeploymentFolder::kAfdDatabase + QStringLiteral(".db")), DeploymentFolder::kAfdDatabase)));
    }
}

void AppFixture::TearDown()
{
    // The core goes first, while the databases it works on still exist.
    m_core.reset();
    {
        // The block ends this handle before removeDatabase, which expects no QSqlDatabase copy to
        // be alive; false fetches the connection without opening it.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    QString error;
    // Empty on SQLite or when creation failed, so nothing is dropped then. The connection is
    // closed by now because PostgreSQL refuses a plain drop while sessions remain.
    if (!m_serverDatabase.isEmpty())
        EXPECT_TRUE(server()->dropDatabase(m_serverDatabase, &error)) << error.toStdString();
}

void AppFixture::writeIni(const QString& configBody)
{
    QString error;
    // A fatal assertion returns from this helper only; the calling test goes on.
    ASSERT_TRUE(m_folder->writeIni(configBody, &error, false)) << error.toStdString();
}

void AppFixture::writeSqliteIni(const QString& extra)
{
    QString error;
    if (onPostgres()) {
        writeIni(server()->iniLines(m_serverDatabase, DeploymentFolder::kAfdDatabase) + extra);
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

// The employee and the queue row are tied by the PIS. The queue table carries the clock's name, so
// addClockTables(idrep) has to run first. Both places marked %1 take n: 7 gives idcolaborador 7
// and the name 'Colaborador 7'.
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
    if (onPostgres())
        return server()->settings(m_serverDatabase, DeploymentFolder::kAfdDatabase);
    ConnectionSettings c;
    c.protocol = QStringLiteral("sqlite");
    c.database = DeploymentFolder::kAppDatabase;
    c.databaseAfd = DeploymentFolder::kAfdDatabase;
    c.baseDir = m_dir.path();
    return c;
}

// PostgreSQL needs a function to raise the error and a trigger to call it, both named `nome`;
// SQLite holds condition and error in the trigger itself. The arguments enter the SQL text
// unescaped.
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
    // The schema goes on the trigger's name, not on the table: SQLite looks for the table in the
    // trigger's own database.
    sql(QStringLiteral("create trigger marvessa_afd.%1 %2 on \"%3\" when %4 begin select raise(abort, '%5'); end")
            .arg(nome, evento, tabela, condicao, mensagem));
}

void AppFixture::retiraRecusa(const QString& nome, const QString& tabela)
{
    // PostgreSQL trigger names are unique only within a table, so the drop names it; SQLite's are
    // unique per database, leaving `tabela` unused.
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
    // A count yields one row even for no match, so next() fails only if the query did, and the
    // answer is then false.
    const bool exists = q.next() && q.value(0).toInt() > 0;
    q.finish(); // a read left open would lock out a writer
    return exists;
}

// A failing statement marks the test failed but does not stop it; the caller gets the inactive
// query back.
QSqlQuery AppFixture::sql(const QString& statement)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    EXPECT_TRUE(q.exec(statement)) << q.lastError().text().toStdString() << "\n" << statement.toStdString();
    return q;
}

// Returns the first column of the first row, or an invalid QVariant when there is no row or the
// statement failed.
QVariant AppFixture::scalar(const QString& statement)
{
    QSqlQuery q = sql(statement);
    return q.next() ? q.value(0) : QVariant();
}

CoreUnderTest& AppFixture::core()
{
    // Built on first use and kept until TearDown, so FormCreate runs once per test.
    if (!m_core) {
        m_core = std::make_unique<CoreUnderTest>(m_view, path(QStringLiteral("comunicacao-topdata")), m_time);
        m_core->FormCreate();
    }
    return *m_core;
}

} // namespace topdata::test
