#include "support/appfixture.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace topdata::test {

void AppFixture::SetUp()
{
    m_view.answerErrorBoxes = true;
    ASSERT_TRUE(m_dir.isValid());
    m_folder.emplace(m_dir.path());
    QString error;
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
}

void AppFixture::writeIni(const QString& configBody)
{
    QString error;
    ASSERT_TRUE(m_folder->writeIni(configBody, &error, false)) << error.toStdString();
}

void AppFixture::writeSqliteIni(const QString& extra)
{
    QString error;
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
