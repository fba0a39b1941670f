#include "support/appfixture.h"

#include "db/sqlscript.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace topdata::test {

void applySqlScript(QSqlDatabase db, const QString& path, const QString& idrep)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QString text = QString::fromUtf8(f.readAll());
    if (!idrep.isEmpty())
        text.replace(QStringLiteral("IDREP"), QString(idrep).replace(QLatin1Char('"'), QLatin1String("\"\"")));
    for (const QString& statement : sqlScriptStatements(text)) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString() << "\n" << statement.toStdString();
    }
}

void AppFixture::SetUp()
{
    m_view.answerErrorBoxes = true;
    ASSERT_TRUE(m_dir.isValid());
    m_connection = QStringLiteral("fixture-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path(QStringLiteral("app.db")));
        ASSERT_TRUE(db.open());
        applySqlScript(db, QStringLiteral(TOPDATA_SOURCE_DIR "/db/sqlite/schema.sql"));
        QSqlQuery attach(db);
        ASSERT_TRUE(attach.exec(
            QStringLiteral("attach database '%1' as marvessa_afd").arg(path(QStringLiteral("marvessa_afd.db")))));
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
    QFile f(path(QStringLiteral("SISTEMA.INI")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(("[config]\r\n" + configBody).toUtf8());
}

void AppFixture::writeSqliteIni(const QString& extra)
{
    writeIni(QStringLiteral("Protocol=sqlite\r\nDatabase=app.db\r\ndatabaseAFD=marvessa_afd\r\n") + extra);
}

void AppFixture::addClock(const QString& idrep, const QString& descricao, int porta, const QString& modelo,
                          const QString& ativo, const QString& comunicalocal, int idempresa, int idunidade)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("insert into tbrep (idempresa, idunidade, idrep, descricao, ip, portaip, "
                             "modeloequipamento, ativo, comunicalocal) values (?, ?, ?, ?, '127.0.0.1', ?, ?, ?, ?)"));
    q.addBindValue(idempresa);
    q.addBindValue(idunidade);
    q.addBindValue(idrep);
    q.addBindValue(descricao);
    q.addBindValue(porta);
    q.addBindValue(modelo);
    q.addBindValue(ativo);
    q.addBindValue(comunicalocal);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
}

void AppFixture::addClockTables(const QString& idrep)
{
    QSqlDatabase afd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection + QStringLiteral("-afd"));
    afd.setDatabaseName(path(QStringLiteral("marvessa_afd.db")));
    ASSERT_TRUE(afd.open());
    applySqlScript(afd, QStringLiteral(TOPDATA_SOURCE_DIR "/db/sqlite/clock-tables.sql"), idrep);
    afd.close();
    afd = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection + QStringLiteral("-afd"));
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
