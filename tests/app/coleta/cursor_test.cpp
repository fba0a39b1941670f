// Where a collection starts, case by case: every NSR of a clock is stored, set aside, confirmed empty
// or not yet collected, and a pass starts at the lowest not yet collected, whatever came before (a
// line of another NSR stored ahead, a drop, a pass that died, a hand-back, rows deleted). Each case
// is a way the cursor once jumped over NSRs, set a record aside twice or handed a line over twice.

#include "coletafixture.h"
#include "scriptedclock.h"

#include "db/relogios.h"

#include <stdexcept>

using namespace topdata;
using namespace topdata::test;

namespace {

QString linha(int nsr)
{
    return QStringLiteral("%1").arg(nsr, 9, 10, QLatin1Char('0')) + QStringLiteral("3020120240700123456789012");
}

QMap<int, QString> relogioCom(int primeiro, int ultimo)
{
    QMap<int, QString> m;
    for (int n = primeiro; n <= ultimo; ++n)
        m.insert(n, linha(n));
    return m;
}

class Cursor : public ColetaFixture {
protected:
    std::shared_ptr<ClockScript> relogio(QMap<int, QString> linhasRelogio)
    {
        registraChamadasImportacao();
        m_script = std::make_shared<ClockScript>();
        m_script->serie = QStringLiteral("R1");
        m_script->linhas = std::move(linhasRelogio);
        addClock(QStringLiteral("R1"), QStringLiteral("Portaria"), 3000);
        addClockTables(QStringLiteral("R1"));
        writeSqliteIni();
        core().setSdkBackendFactory(scriptedClock(m_script));
        return m_script;
    }
    // One cycle; the NSRs it asked the clock for.
    std::vector<int> ciclo()
    {
        m_script->pedidos.clear();
        core().Sincroniza();
        return m_script->pedidos;
    }
    void derrubaEm(int nsr)
    {
        m_script->aoPedir = [nsr](int n) {
            if (n == nsr)
                throw SdkError("conexão perdida");
        };
    }
    int estado(const char* coluna)
    {
        return scalar(QStringLiteral("select %1 from marvessa_afd.tbcoletaestado where idrep = 'R1'")
                          .arg(QLatin1String(coluna)))
            .toInt();
    }
    // Every NSR 1..n stored once and handed to the import procedure `vezes` times (1 unless named).
    void tudoGuardado(int n, QMap<QString, int> vezes = {})
    {
        EXPECT_EQ(nsrsGravados("R1"), sequencia(1, n));
        QMap<QString, int> esperadas;
        for (const QString& nsr : sequencia(1, n))
            esperadas[nsr] = vezes.value(nsr, 1);
        EXPECT_EQ(chamadasPorNsr(), esperadas);
    }
    // The companion tool's hand-back of the clock's quarantine; how many records stay set aside.
    int devolveQuarentena()
    {
        core().conectaBanco();
        const std::optional<CadastroRelogio> rep = Relogios(core().conexao()).porIdrep("R1");
        EXPECT_TRUE(rep);
        core().defineRelogioAtual(rep.value_or(CadastroRelogio{}));
        return core().visita().armazem().reprocessaQuarentena();
    }
    std::shared_ptr<ClockScript> m_script;
};

bool contem(const std::vector<int>& v, int n)
{
    return std::find(v.begin(), v.end(), n) != v.end();
}

// A line of another NSR stored ahead (NSR 10 answered with NSR 20's line), then a drop below it: the
// next pass starts at the drop, not above the line stored ahead, and does not ask for NSR 20 again.
TEST_F(Cursor, FailureBelowALineStoredAheadIsAskedForAgain)
{
    relogio(relogioCom(1, 30));
    m_script->linhas[10] = linha(20);
    ciclo();
    EXPECT_EQ(nsrsGravados("R1"), sequencia(1, 9) + sequencia(20, 20));

    m_script->linhas[10] = linha(10);
    derrubaEm(13);
    ciclo();
    m_script->aoPedir = nullptr;
    const std::vector<int> pedidos = ciclo();
    EXPECT_TRUE(emOrdem(m_view.messages(), {"Último nsr coletado: 13", "Coleta realizada!"}));
    EXPECT_EQ(pedidos.front(), 13);
    EXPECT_FALSE(contem(pedidos, 20));
    tudoGuardado(30);
    EXPECT_TRUE(linhas("ALERTA: ").isEmpty());
}

// A record set aside below a line stored ahead, then the process killed later in that pass: what the
// pass wrote before the kill still makes the next pass ask for everything above the set-aside record.
TEST_F(Cursor, KillAfterASetAsideBelowALineStoredAheadLosesNothing)
{
    relogio(relogioCom(1, 30));
    m_script->linhas[10] = linha(20);
    for (int i = 0; i < 2; ++i)
        ciclo();
    // Third time: NSR 10 is set aside; the pass goes on and "dies" at NSR 15, keeping only what it
    // had written by then.
    int cursorNaMorte = -1;
    m_script->aoPedir = [&](int n) {
        if (n == 15) {
            cursorNaMorte = estado("proximonsr");
            throw SdkError("processo morto");
        }
    };
    ciclo();
    ASSERT_EQ(quarentena("R1"), QStringList{"10|o relógio respondeu com o registro de NSR 000000020"});
    ASSERT_GT(cursorNaMorte, 0);
    EXPECT_LE(cursorNaMorte, 15);
    sql(QStringLiteral("update marvessa_afd.tbcoletaestado set proximonsr = %1").arg(cursorNaMorte));

    m_script->aoPedir = nullptr;
    m_script->linhas[10] = linha(10);
    const std::vector<int> pedidos = ciclo();
    EXPECT_FALSE(contem(pedidos, 10));
    EXPECT_FALSE(contem(pedidos, 20));
    EXPECT_EQ(nsrsGravados("R1"), sequencia(1, 9) + sequencia(11, 30));
}

// Every record handed back is asked for again, in the next pass, however far apart they are; what the
// table holds between them is not asked for.
TEST_F(Cursor, HandBackAsksForEveryRecordHandedBack)
{
    QMap<int, QString> todas = relogioCom(1, 2000);
    relogio(todas);
    for (int nsr : {5, 50, 1500})
        m_script->linhas[nsr] = QString(); // ready, without a line, until the clock is mended
    for (int i = 0; i < 3; ++i)
        ciclo();
    ASSERT_EQ(quarentena("R1").size(), 1); // NSR 5; the others come after it
    for (int i = 0; i < 6; ++i)
        ciclo();
    ASSERT_EQ(quarentena("R1").size(), 3);
    EXPECT_EQ(estado("proximonsr"), 2001);

    m_script->linhas = todas;
    EXPECT_EQ(devolveQuarentena(), 0);
    EXPECT_TRUE(quarentena("R1").isEmpty());

    EXPECT_EQ(ciclo(), (std::vector<int>{5, 50, 1500, 2001}));
    tudoGuardado(2000);
    EXPECT_EQ(ciclo(), std::vector<int>{2001});
}

// A record set aside by a pass that died before moving the cursor is neither set aside nor handed to
// the import procedure again.
TEST_F(Cursor, RecordAlreadySetAsideIsNotSetAsideOrImportedAgain)
{
    relogio(relogioCom(1, 2));
    ciclo(); // makes the tables
    m_script->linhas = relogioCom(1, 5);
    recusa("recusa_3", "before insert", "tbafd_R1", "new.nsr = '000000003'", "registro 3 recusado");
    for (int i = 0; i < 3; ++i)
        ciclo();
    ASSERT_EQ(quarentena("R1"), QStringList{"3|gravação recusada"});
    ASSERT_EQ(chamadasPorNsr().value("000000003"), 1);
    // As a pass that died right after the set-aside leaves it.
    sql("update marvessa_afd.tbcoletaestado set proximonsr = 3");
    sql("delete from " + tabelaAfd("R1") + " where nsr > '000000003'");

    const std::vector<int> pedidos = ciclo();
    EXPECT_FALSE(contem(pedidos, 3));
    EXPECT_EQ(quarentena("R1"), QStringList{"3|gravação recusada"});
    EXPECT_EQ(scalar("select count(*) from marvessa_afd.tbcoletaquarentena").toInt(), 1);
    EXPECT_EQ(chamadasPorNsr().value("000000003"), 1);
    EXPECT_EQ(nsrsGravados("R1"), (QStringList{"000000001", "000000002", "000000004", "000000005"}));
}

// Where the import call runs outside the store's transaction (SQL Server's procedure, which may open and
// roll back transactions of its own; here, what stands in for it), the line carries an "import pending"
// note. When that note cannot be changed (its table locked), the call does not count as made: the line
// stays stored and pending, the visit says why, and the next pass calls it once.
TEST_F(Cursor, ImportStateThatCannotBeWrittenLeavesTheLinePendingNotDoubled)
{
    QMap<QString, int> chamadas;
    core().setProcedimentoImportacao([&chamadas](const CadastroRelogio&, const QString& l) { ++chamadas[l.left(9)]; });
    relogio(relogioCom(1, 1));
    ciclo(); // makes the tables
    m_script->linhas = relogioCom(1, 2);
    recusa("trava", "before delete", "tbcoletaimportacao", "old.nsr = 2", "database is locked");
    ciclo();
    EXPECT_FALSE(linhas("Importação do registro NSR 2 adiada: ").isEmpty())
        << m_view.messages().join('\n').toStdString();
    EXPECT_EQ(scalar("select count(*) from marvessa_afd.tbcoletaimportacao where nsr = 2 and situacao = 'P'").toInt(),
              1);

    retiraRecusa("trava", "tbcoletaimportacao");
    m_script->linhas.insert(3, linha(3));
    ciclo();
    EXPECT_EQ(linhas("Importação retomada do registro 000000002").size(), 1);
    EXPECT_EQ(scalar("select count(*) from marvessa_afd.tbcoletaimportacao").toInt(), 0);
    EXPECT_EQ(nsrsGravados("R1"), sequencia(1, 3));
    // The call whose note could not be taken away is made again: it did not commit as made, and only a
    // call that runs outside the store's transaction can leave one such line.
    EXPECT_EQ(chamadas, (QMap<QString, int>{{"000000001", 1}, {"000000002", 2}, {"000000003", 1}}));
}

// SQLite commits the application's file (the import call) before the AFD file (the line, the end of its
// "import pending" note): a process killed between the two commits leaves calls made for lines the AFD
// file lost, or for notes still pending there. Those calls are marked in the application's file, and
// the next pass stores the lines and ends the notes without calling again. At the end of a pass the
// marks go: rows deleted from the table later are collected and called again, as any new line.
TEST_F(Cursor, CallKeptAndLineLostByAKillBetweenTheTwoFilesIsNotCalledAgain)
{
    if (onPostgres())
        GTEST_SKIP() << "one database: the line and its call commit as one";
    relogio(relogioCom(1, 10));
    ciclo();
    tudoGuardado(10);
    // What the kill left: the calls of lines 8 to 10 marked in the application's file; lines 9 and 10
    // lost by the AFD file, and line 8's note still pending there.
    for (int nsr = 8; nsr <= 10; ++nsr)
        sql(QStringLiteral("insert into tbcoletachamada (idrep, nsr, conteudo) values ('R1', '%1', '%2')")
                .arg(nsr, 9, 10, QLatin1Char('0'))
                .arg(linha(nsr)));
    sql(QStringLiteral("delete from ") + tabelaAfd("R1") + QStringLiteral(" where nsr >= '000000009'"));
    sql(QStringLiteral("update marvessa_afd.tbcoletaestado set proximonsr = 9"));
    sql(QStringLiteral("insert into marvessa_afd.tbcoletaimportacao (idrep, nsr, linha, situacao, datahora) "
                       "values ('R1', 8, '%1', 'P', 0)")
            .arg(linha(8)));

    ciclo();
    tudoGuardado(10);
    EXPECT_EQ(
        linhas("Registro NSR "),
        (QStringList{"Registro NSR 8 já entregue a spImportaAfd por uma passagem interrompida: não é entregue de novo",
                     "Registro NSR 9 já entregue a spImportaAfd por uma passagem interrompida: não é entregue de novo",
                     "Registro NSR 10 já entregue a spImportaAfd por uma passagem interrompida: não é entregue "
                     "de novo"}));
    EXPECT_TRUE(linhas("Falha").isEmpty()) << m_view.messages().join('\n').toStdString();
    EXPECT_EQ(scalar("select count(*) from marvessa_afd.tbcoletaimportacao").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from tbcoletachamada").toInt(), 0);

    // Rows deleted now are lines to collect again, and to hand over again.
    sql(QStringLiteral("delete from ") + tabelaAfd("R1") + QStringLiteral(" where nsr = '000000010'"));
    m_script->linhas.insert(11, linha(11));
    ciclo();
    tudoGuardado(11, {{"000000010", 2}});
}

// The mark of a call that cannot be written is not the line's refusal: nothing of the line is stored or
// called, the visit fails loudly, no record failure is counted, and the next pass stores and calls it once.
TEST_F(Cursor, CallMarkThatCannotBeWrittenLeavesTheLineForTheNextPass)
{
    if (onPostgres())
        GTEST_SKIP() << "one database: no marks";
    relogio(relogioCom(1, 1));
    ciclo(); // makes the tables
    m_script->linhas = relogioCom(1, 3);
    sql("create trigger main.trava before insert on tbcoletachamada when new.nsr = '000000002' "
        "begin select raise(abort, 'marca recusada'); end");
    ciclo();
    EXPECT_FALSE(linhas("Falha ao coletar: ").isEmpty()) << m_view.messages().join('\n').toStdString();
    EXPECT_EQ(nsrsGravados("R1"), sequencia(1, 1));
    EXPECT_EQ(estado("falhansr"), 0);

    sql("drop trigger main.trava");
    ciclo();
    tudoGuardado(3);
}

// A clock that fails one way, then another, then the first again is named on the third cycle; one
// full success clears it.
TEST_F(Cursor, AlternatingFailuresAlertOnTheThirdCycle)
{
    relogio(relogioCom(1, 5));
    const auto outraSerie = [this] { m_script->serie = QStringLiteral("OUTRO"); };
    const auto serieCerta = [this] { m_script->serie = QStringLiteral("R1"); };
    struct Passo {
        std::function<void()> prepara;
        int alertas;
    };
    const std::vector<Passo> passos{
        {outraSerie, 0},
        {[&] { serieCerta(), derrubaEm(3); }, 0},
        {[&] { outraSerie(), m_script->aoPedir = nullptr; }, 1},
        {[&] { serieCerta(), derrubaEm(4); }, 1},
        {[&] { m_script->aoPedir = nullptr; }, 0},
        {[] {}, 0},
    };
    for (std::size_t i = 0; i < passos.size(); ++i) {
        passos[i].prepara();
        ciclo();
        EXPECT_EQ(linhas("ALERTA: ").size(), passos[i].alertas) << i << m_view.messages().join('\n').toStdString();
    }
    tudoGuardado(5);
}

// A failed visit whose own count cannot be written (the state table locked) still counts: kept for the
// clock's next write, so the alert comes on the third failed visit all the same.
TEST_F(Cursor, FailedVisitWhoseCountCannotBeWrittenStillCounts)
{
    relogio(relogioCom(1, 2));
    ciclo(); // makes the tables
    m_script->serie = QStringLiteral("OUTRO");
    recusa("trava", "before update", "tbcoletaestado", "new.ciclosfalha > old.ciclosfalha", "database is locked");
    ciclo();
    EXPECT_EQ(estado("ciclosfalha"), 0);
    retiraRecusa("trava", "tbcoletaestado");
    ciclo();
    EXPECT_EQ(estado("ciclosfalha"), 2);
    EXPECT_TRUE(linhas("ALERTA: ").isEmpty());
    ciclo();
    EXPECT_EQ(linhas("ALERTA: ").size(), 1) << m_view.messages().join('\n').toStdString();
    EXPECT_EQ(estado("ciclosfalha"), 3);
}

// Status 2 with no line: the clock holds that record, so it is asked for again like one not ready,
// set aside after three cycles with its reason, and collected once handed back.
TEST_F(Cursor, ReadyRecordWithoutALineIsAskedForAgainThenSetAside)
{
    QMap<int, QString> todas = relogioCom(1, 3);
    relogio(todas);
    m_script->linhas[2] = QString();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ciclo().back(), 2);
        EXPECT_EQ(linhas("Falha ao coletar: O relógio não entregou a linha do registro NSR 2").size(), 1);
    }
    ciclo();
    EXPECT_EQ(quarentena("R1"), QStringList{"2|o relógio não entregou a linha do registro"});
    EXPECT_EQ(nsrsGravados("R1"), (QStringList{"000000001", "000000003"}));

    m_script->linhas = todas;
    EXPECT_EQ(devolveQuarentena(), 0);
    EXPECT_EQ(ciclo(), (std::vector<int>{2, 4}));
    tudoGuardado(3);
}

// Rows deleted from the top of the table are collected again, as the clock still holds them; the
// operator who deleted them asked for a second import.
TEST_F(Cursor, RowsDeletedFromTheTopAreCollectedAgain)
{
    relogio(relogioCom(1, 10));
    ciclo();
    sql("delete from " + tabelaAfd("R1") + " where nsr >= '000000009'");
    EXPECT_EQ(ciclo(), (std::vector<int>{9, 10}));
    EXPECT_TRUE(emOrdem(m_view.messages(), {"Nenhuma tabela guarda os NSRs 9 a 10: a coleta volta a pedi-los",
                                            "Último nsr coletado: 9", "Coleta realizada!"}));
    tudoGuardado(10, {{"000000009", 2}, {"000000010", 2}});
}

// NSRs without a record are written as ranges and walked once: the next pass starts above them.
TEST_F(Cursor, ConfirmedEmptyNsrsAreWalkedOnce)
{
    QMap<int, QString> m = relogioCom(1, 3);
    m.insert(10, linha(10));
    relogio(m);
    EXPECT_EQ(ciclo(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(scalar("select nsrde || '-' || nsrate from marvessa_afd.tbcoletasemregistro").toString(), "4-9");
    m_script->linhas.insert(11, linha(11));
    EXPECT_EQ(ciclo(), std::vector<int>{11});
    // Deleting a stored row below them is what lacunas reports; the cursor stays.
    sql("delete from " + tabelaAfd("R1") + " where nsr = '000000002'");
    EXPECT_EQ(ciclo(), std::vector<int>{12});
}

// The database server ends the utility's connection in the middle of a collection (a restart, an
// administrator): the cycle says so, the next one connects again, and every NSR is stored and imported
// once. On the test server only.
TEST_F(Cursor, ConnectionTheServerEndsMidCollectionLosesAndDoublesNothing)
{
    if (!onPostgres())
        GTEST_SKIP() << "needs the test server (TOPDATA_POSTGRES)";
    relogio(relogioCom(1, 2));
    ciclo(); // makes the tables
    m_script->linhas = relogioCom(1, 12);
    for (const int nsr : {5, 9}) {
        SCOPED_TRACE(nsr);
        m_script->aoPedir = [this, nsr](int n) {
            if (n == nsr)
                sql("select pg_terminate_backend(pid) from pg_stat_activity "
                    "where application_name = 'comunicacao-topdata' and datname = current_database()");
        };
        ciclo();
        EXPECT_FALSE(m_view.messages().filter("terminat").isEmpty() && m_view.messages().filter("conex").isEmpty())
            << m_view.messages().join('\n').toStdString();
        EXPECT_TRUE(linhas("Coleta realizada!").isEmpty()) << m_view.messages().join('\n').toStdString();
    }
    m_script->aoPedir = {};
    ciclo();
    EXPECT_EQ(linhas("Coleta realizada!").size(), 1) << m_view.messages().join('\n').toStdString();
    tudoGuardado(12);
}

} // namespace
