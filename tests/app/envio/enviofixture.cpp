/*
 * Prepares the database rows and the emulated clock that an employee send pass works on, then
 * reads back what the pass left in both. A test inserts its rows through exec, starts the
 * emulator, and takes the core from passCore. startEmulator has to run before passCore whenever
 * the clock must answer, because it sets m_port, which passCore copies into the current clock. The
 * readers turn rows and clock records into plain strings, so tests compare text.
 */
#include "enviofixture.h"

#include "clock/backends/backends.h"
#include "clock/defaults.h"
#include "clock/taggedtext.h"
#include "clock/tftopdata.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <ostream>

namespace topdata::test {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EstadoFila for failed comparisons to print both flags.
std::ostream& operator<<(std::ostream& os, const EstadoFila& e)
{
    return os << "enviar=" << e.enviar.toStdString() << " estanorep=" << e.estanorep.toStdString();
}

namespace {
// Shared by passCore and clockEmployees, so the core and the check that follows it reach the clock
// through the same backend options.
SdkBackendFactory emulador()
{
    return makeSdkBackendFactory(SdkBackendOptions{QStringLiteral("emulador"), 5000});
}

QVariant ouNulo(const QString& v)
{
    return v.isEmpty() ? QVariant() : QVariant(v);
}
} // namespace

void EnvioFixture::SetUp()
{
    // Only kIdrep gets its tables here; a test that passes another idrep to enqueue or fila needs
    // that queue table created first.
    AppFixture::SetUp();
    addClockTables(kIdrep);
    addClock(kIdrep, QStringLiteral("Portaria"), 0);
}

void EnvioFixture::startEmulator(QJsonObject relogio)
{
    // Overwrites any numeroSerie the caller supplied, since the port is looked up by kIdrep below.
    // The object was taken by value, so the caller's copy stays unchanged.
    relogio.insert(QStringLiteral("numeroSerie"), kIdrep);
    m_emu = std::make_unique<EmulatorProcess>(QJsonObject{{QStringLiteral("relogios"), QJsonArray{relogio}}});
    // A failed ASSERT leaves only this function: the test body goes on, with m_port still 0 on a
    // first start.
    ASSERT_TRUE(m_emu->start()) << m_emu->errorString().toStdString();
    m_port = m_emu->port(kIdrep);
    ASSERT_GT(m_port, 0);
}

// May be called repeatedly in a test: the connection is opened once, while settings, backend,
// current clock and vlrep671 are set again each time.
CoreUnderTest& EnvioFixture::passCore(bool rep671, const QString& idrep)
{
    CoreUnderTest& c = core();
    if (!c.conexao().isConnected())
        c.conexao().connect(connectionSettings());
    c.setSettings(Settings{}); // the default AFD database and communication key
    c.setSdkBackendFactory(emulador());
    c.defineRelogioAtual(CadastroRelogio{1, 1, idrep, QStringLiteral("Portaria"), QStringLiteral("127.0.0.1"), m_port});
    c.visita().vlrep671 = rep671;
    return c;
}

void EnvioFixture::exec(const QString& statement, const QVariantList& values)
{
    // The false argument keeps Qt from opening the connection if it is closed. Values bind to the
    // question marks in list order; table names cannot be bound, so callers build them into the
    // statement.
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    ASSERT_TRUE(q.prepare(statement)) << q.lastError().text().toStdString() << "\n" << statement.toStdString();
    for (const QVariant& v : values)
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << "\n" << statement.toStdString();
}

void EnvioFixture::addEmployee(int idcolaborador, const QString& cpf, const QString& pis, const QString& nome,
                               int idempresa)
{
    exec(QStringLiteral("insert into tbcolaborador (idempresa, idunidade, idcolaborador, cpf, pis, nome) "
                        "values (?, 1, ?, ?, ?, ?)"),
         {idempresa, idcolaborador, cpf, pis, nome});
    exec(QStringLiteral("insert into tbcontrole (idempresa, idunidade, idcolaborador) values (?, 1, ?)"),
         {idempresa, idcolaborador});
}

void EnvioFixture::addBiometria(const QString& pis, const QString& usadigital, const QString& idcracha,
                                const QString& senharep, int idempresa)
{
    exec(QStringLiteral("insert into tbcolaboradorbiometria (idempresa, pis, codigobiometria, usadigital, idcracha, "
                        "senharep) values (?, ?, '77', ?, ?, ?)"),
         {idempresa, pis, usadigital, idcracha, senharep});
}

void EnvioFixture::enqueue(const QString& pis, const QString& estanorep, const QString& repcolaborador,
                           const QString& enviar, const QString& idrep)
{
    // For the default idrep the table is marvessa_afd."tbenviorep_00004004330012345". Only
    // repcolaborador goes through ouNulo, so an empty string there is stored as null.
    exec(QStringLiteral("insert into %1 (pis, enviar, estanorep, repcolaborador) values (?, ?, ?, ?)")
             .arg(tabela(QStringLiteral("tbenviorep_"), idrep)),
         {pis, enviar, estanorep, ouNulo(repcolaborador)});
}

void EnvioFixture::addColabRep(const QString& pis, const QString& idrep, int idempresa)
{
    exec(QStringLiteral("insert into tbcolabrep (idempresa, idrep, pis, autorizado, datahora) "
                        "values (?, ?, ?, 'S', '2020-01-01 00:00:00')"),
         {idempresa, idrep, pis});
}

EstadoFila EnvioFixture::fila(const QString& pis, const QString& idrep)
{
    QSqlQuery q = sql(QStringLiteral("select enviar, estanorep from %1 where pis = '%2'")
                          .arg(tabela(QStringLiteral("tbenviorep_"), idrep), pis));
    // A missing row gives a marker instead of empty flags, so it cannot pass for a row whose flags
    // are null, which toString turns into empty text.
    if (!q.next())
        return {QStringLiteral("(sem linha)"), QString()};
    return {q.value(0).toString(), q.value(1).toString()};
}

QStringList EnvioFixture::colabRep()
{
    QStringList rows;
    QSqlQuery q = sql(QStringLiteral("select idempresa, idrep, pis, autorizado, datahora from tbcolabrep"));
    while (q.next()) {
        EXPECT_FALSE(q.value(4).isNull());
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}
                    .join(QLatin1Char('|'));
    }
    // The query has no order by, so sorting gives tests a stable list to compare.
    rows.sort();
    return rows;
}

QStringList EnvioFixture::historico()
{
    QStringList rows;
    // ctid and rowid follow insertion order only while rows are just appended; updating or
    // deleting history rows could change the sequence.
    QSqlQuery q =
        sql(QStringLiteral("select pis, operacao, retorno, idempresa, origem, datahora from %1 order by %2")
                .arg(tabela(QStringLiteral("tbhstoperacao_")),
                     onPostgres() ? QStringLiteral("ctid") : QStringLiteral("rowid"))); // the order written
    while (q.next()) {
        EXPECT_EQ(q.value(3).toInt(), 1);
        EXPECT_EQ(q.value(4).toString(), QStringLiteral("comunicacao-topdata")); // the file name, no folder
        EXPECT_FALSE(q.value(5).isNull());
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}.join(QLatin1Char('|'));
    }
    return rows;
}

// Asks the clock through a TfTopData of its own rather than the core. A failed read is reported
// with Resultado, yet the map is still built from whatever Memo1 holds. If two records share a
// Pis, the later one replaces the earlier.
QMap<QString, QString> EnvioFixture::clockEmployees()
{
    int alive = 0;
    RecordingClockView view(&alive);
    TfTopData relogio(view, emulador());
    const bool ok = relogio.SolicitaEmpregados(QStringLiteral("127.0.0.1"), m_port, QString::fromLatin1(kCpfPadrao),
                                               QString::fromLatin1(kChaveComunicacaoPadrao), 5000);
    EXPECT_TRUE(ok) << relogio.Resultado.toStdString();
    QMap<QString, QString> porPis;
    for (const QString& linha : std::as_const(relogio.Memo1))
        porPis.insert(ExtraiTag(linha, QStringLiteral("Pis")), linha);
    return porPis;
}

QStringList EnvioFixture::lines(const QString& prefix) const
{
    // Escaping makes the prefix literal: "A." matches "A.1" but not "AB1".
    return m_view.messages().filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix)));
}

} // namespace topdata::test
