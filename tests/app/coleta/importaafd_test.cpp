// The AFD record store: what each line becomes in the clock's table and in the import call, and
// what a refused insert or import does to the collection.

#include "coletafixture.h"
#include "scriptedclock.h"

#include "db/dialect.h"
#include "db/relogios.h"
#include "db/statements.h"

#include <QSqlQuery>

using namespace topdata;
using namespace topdata::test;

namespace {

// A Portaria 1510 punch line with this NSR.
QString linha1510(int nsr, const QString& resto = QStringLiteral("020120240700123456789012"))
{
    return QStringLiteral("%1").arg(nsr, 9, 10, QLatin1Char('0')) + QLatin1Char('3') + resto;
}

class ImportaAfd : public ColetaFixture {};

// The store alone, on the core's own connection, for the current clock row `idrep`.
class Armazem : public ColetaFixture {
protected:
    void SetUp() override
    {
        ColetaFixture::SetUp();
        registraChamadasImportacao();
        writeSqliteIni();
    }
    void relogioAtual(const QString& idrep, int idempresa = 1, int idunidade = 1)
    {
        sql(sql::criaTabelaAfd(onPostgres() ? SqlDialect::postgreSql() : SqlDialect::sqlite(), tabelaAfd(idrep)));
        core().conectaBanco();
        core().defineRelogioAtual(CadastroRelogio{idempresa, idunidade, idrep, QStringLiteral("Portaria"), {}, 0});
    }
};

// A line whose NSR is held by another line is not stored; the import procedure still receives it.
// The very line already stored is not handed over a second time.
TEST_F(Armazem, RepeatedNsrIsLoggedAndImportedTheSameLineOnlyOnce)
{
    relogioAtual("R1");
    const QString primeira = linha1510(1);
    const QString outra = linha1510(1, "030120240800123456789012");
    EXPECT_EQ(core().visita().ImportaAfd(primeira), Gravacao::Gravado);
    EXPECT_EQ(core().visita().ImportaAfd(outra), Gravacao::Duplicado);
    EXPECT_EQ(core().visita().ImportaAfd(primeira), Gravacao::JaGravado);

    const QStringList falhas = linhas("Falha ao inserir registro na tabela AFD: ");
    ASSERT_EQ(falhas.size(), 1);
    EXPECT_TRUE(falhas[0].contains("UNIQUE", Qt::CaseInsensitive)) << falhas[0].toStdString();
    EXPECT_EQ(scalar("select conteudo from " + tabelaAfd("R1") + " where nsr = '000000001'").toString(), primeira);
    const QStringList chamadas = chamadasImportacao();
    ASSERT_EQ(chamadas.size(), 2);
    EXPECT_TRUE(chamadas[0].startsWith(primeira + "|"));
    EXPECT_TRUE(chamadas[1].startsWith(outra + "|"));
    // Nothing is left waiting for its import call.
    EXPECT_EQ(scalar("select count(*) from marvessa_afd.tbcoletaimportacao").toInt(), 0);
}

// An import procedure that rolls back (here a trigger raising ROLLBACK) undoes its own work only:
// the stored line stays, and the collection goes on.
TEST_F(Armazem, ImportRollingBackKeepsTheStoredLine)
{
    if (onPostgres()) {
        sql("create or replace function spImportaAfd(linha varchar, rep varchar, idempresa integer, idunidade integer) "
            "returns void language plpgsql as $$ begin raise exception 'importacao recusada'; end $$");
    } else {
        sql("drop trigger spImportaAfd_registra");
        sql("create trigger spImportaAfd_recusa instead of insert on spImportaAfd begin "
            "select raise(rollback, 'importacao recusada'); end");
    }
    relogioAtual("R1");
    EXPECT_EQ(core().visita().ImportaAfd(linha1510(1)), Gravacao::Gravado);
    EXPECT_EQ(nsrsGravados("R1"), QStringList{"000000001"});
    const QStringList falhas = linhas("Falha ao executar spimportaafd: ");
    ASSERT_EQ(falhas.size(), 1);
    EXPECT_TRUE(falhas[0].contains("importacao recusada")) << falhas[0].toStdString();
    EXPECT_TRUE(linhas("Falha ao inserir").isEmpty());
}

// A line the store refuses for a passing reason (here a read-only AFD file) is neither stored nor
// imported: the collection stops there, and the line reaches the procedure once, when it is stored.
TEST_F(Armazem, RefusedLineIsNotImported)
{
    relogioAtual("R1");
    core().conexao().exec(onPostgres() ? "set default_transaction_read_only = on" : "pragma query_only = 1");
    EXPECT_EQ(core().visita().ImportaAfd(linha1510(1)), Gravacao::Recusado);
    EXPECT_EQ(linhas("Falha ao inserir registro na tabela AFD: ").size(), 1);
    EXPECT_TRUE(chamadasImportacao().isEmpty());
    core().conexao().exec(onPostgres() ? "set default_transaction_read_only = off" : "pragma query_only = 0");
    EXPECT_EQ(core().visita().ImportaAfd(linha1510(1)), Gravacao::Gravado);
    EXPECT_EQ(chamadasImportacao().size(), 1);
}

TEST_F(ImportaAfd, LineTooLongIsSetAsideOnTheThirdCycleAndImportedOnce)
{
    registraChamadasImportacao();
    const QString longa = linha1510(2, QString(491, QLatin1Char('9'))); // 501 characters
    ASSERT_EQ(longa.size(), 501);
    auto script = relogioRoteirizado("R1", {{1, linha1510(1)}, {2, longa}, {3, linha1510(3)}});
    core().Sincroniza();

    EXPECT_TRUE(emOrdem(m_view.messages(), {"Criando tabela marvessa_afd.tbafd_R1", "Verificando novos registros...",
                                            "Falha ao coletar: Falha ao gravar o registro 000000002"}));
    EXPECT_EQ(linhas("Falha ao inserir registro na tabela AFD: ").size(), 1);
    EXPECT_EQ(script->pedidos, (std::vector<int>{1, 2}));
    EXPECT_EQ(nsrsGravados("R1"), QStringList{"000000001"});
    EXPECT_EQ(chamadasImportacao().size(), 1); // the refused line is not handed over yet
    EXPECT_EQ(ultimoStatus("R1"), QStringLiteral("Coleta"));

    // Nothing was skipped: the next cycle asks for the same record again.
    script->pedidos.clear();
    core().Sincroniza();
    EXPECT_TRUE(emOrdem(m_view.messages(),
                        {"Último nsr coletado: 2", "Falha ao coletar: Falha ao gravar o registro 000000002"}));
    EXPECT_EQ(script->pedidos, std::vector<int>{2});
    EXPECT_EQ(chamadasImportacao().size(), 1);

    // The third time it is set aside: kept in the quarantine, imported once, and the collection goes on.
    script->pedidos.clear();
    core().Sincroniza();
    EXPECT_EQ(script->pedidos, (std::vector<int>{2, 3}));
    EXPECT_TRUE(
        emOrdem(m_view.messages(),
                {"Registro NSR 2 deixado de lado após 3 ciclos seguidos (gravação recusada)*", "Coleta realizada!",
                 "ALERTA: relógio R1 (Portaria): 3 ciclos seguidos com falha; no último: deixou de lado o "
                 "registro NSR 2 (gravação recusada)"}));
    EXPECT_EQ(nsrsGravados("R1"), (QStringList{"000000001", "000000003"}));
    const QStringList chamadas = chamadasImportacao();
    ASSERT_EQ(chamadas.size(), 3);
    EXPECT_TRUE(chamadas[1].startsWith(longa + "|"));
    EXPECT_EQ(scalar("select conteudo from marvessa_afd.tbcoletaquarentena where idrep = 'R1' and nsr = 2").toString(),
              longa);

    // The next cycle starts above it, and the alert clears.
    script->pedidos.clear();
    core().Sincroniza();
    EXPECT_EQ(script->pedidos, std::vector<int>{4});
    EXPECT_TRUE(linhas("ALERTA: ").isEmpty()) << m_view.messages().join('\n').toStdString();
}

// A clock's table that disappears after its first collection is not made again empty (every record
// would reach the import procedure a second time): the clock is named every cycle until an operator
// restores the table or, to collect everything again, deletes the clock's collection state.
// A table that is there but cannot be read is not gone: the visit fails loudly, and the alert gives no
// advice to delete the clock's collection state, which would import every punch again.
TEST_F(ImportaAfd, TableThatCannotBeReadIsNotTakenForGone)
{
    auto script = relogioRoteirizado("R1", {{1, linha1510(1)}, {2, linha1510(2)}});
    core().Sincroniza();
    ASSERT_EQ(nsrsGravados("R1"), sequencia(1, 2));
    sql("drop table " + tabelaAfd("R1"));
    sql("create table " + tabelaAfd("R1") + " (outra varchar(9))");
    script->pedidos.clear();
    core().Sincroniza();
    const QStringList alertas = linhas("ALERTA: ");
    ASSERT_EQ(alertas.size(), 1) << m_view.messages().join('\n').toStdString();
    EXPECT_TRUE(alertas[0].contains("não pode ser lida")) << alertas[0].toStdString();
    EXPECT_FALSE(alertas[0].contains("apague")) << alertas[0].toStdString();
    EXPECT_TRUE(script->pedidos.empty());
}

TEST_F(ImportaAfd, MissingTableStopsTheCollectionAndIsNotMadeAgainSilently)
{
    registraChamadasImportacao();
    auto script =
        relogioRoteirizado("R1", {{1, linha1510(1)}, {2, linha1510(2)}, {3, linha1510(3)}, {4, linha1510(4)}});
    script->aoPedir = [this](int nsr) {
        if (nsr == 3)
            sql("drop table " + tabelaAfd("R1"));
    };
    core().Sincroniza();
    const QStringList falhas = linhas("Falha ao inserir registro na tabela AFD: ");
    ASSERT_EQ(falhas.size(), 1);
    const char* semTabela = onPostgres() ? "does not exist" : "no such table";
    EXPECT_TRUE(falhas[0].contains(semTabela)) << falhas[0].toStdString();
    EXPECT_EQ(linhas("Falha ao coletar: "), QStringList{"Falha ao coletar: Falha ao gravar o registro 000000003"});
    EXPECT_EQ(script->pedidos, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(existeTabelaAfd("R1"));

    script->aoPedir = nullptr;
    script->pedidos.clear();
    for (int ciclo = 0; ciclo < 2; ++ciclo) {
        core().Sincroniza();
        const QStringList alertas = linhas("ALERTA: ");
        ASSERT_EQ(alertas.size(), 1) << m_view.messages().join('\n').toStdString();
        // The driver's own words follow: "no such table…" from Qt's SQLite driver, "[SQLite]no such table…" through ODBC.
        EXPECT_TRUE(alertas[0].startsWith("ALERTA: relógio R1 (Portaria): a tabela \"marvessa_afd\".\"tbafd_R1\" não "
                                          "existe mais ("))
            << alertas[0].toStdString();
        EXPECT_TRUE(alertas[0].contains(semTabela)) << alertas[0].toStdString();
        EXPECT_TRUE(alertas[0].contains("coletado até o NSR 2")) << alertas[0].toStdString();
        EXPECT_TRUE(linhas("Criando tabela ").isEmpty());
    }
    EXPECT_FALSE(existeTabelaAfd("R1"));
    EXPECT_TRUE(script->pedidos.empty());

    // The operator chose to collect everything again.
    sql("delete from marvessa_afd.tbcoletaestado where idrep = 'R1'");
    core().Sincroniza();
    EXPECT_EQ(linhas("Criando tabela marvessa_afd.tbafd_R1").size(), 1);
    EXPECT_EQ(linhas("Coleta realizada!").size(), 1);
    EXPECT_EQ(nsrsGravados("R1"), sequencia(1, 4));
    EXPECT_EQ(nsrsMarcacao("R1"), sequencia(1, 4));
}

TEST_F(ImportaAfd, RefusedImportIsLoggedAndTheLineStaysStored)
{
    sql(onPostgres() ? "drop function spImportaAfd(varchar, varchar, integer, integer)" : "drop view spImportaAfd");
    relogioRoteirizado("R1", {{1, linha1510(1)}, {2, linha1510(2)}});
    core().Sincroniza();
    const QStringList falhas = linhas("Falha ao executar spimportaafd: ");
    ASSERT_EQ(falhas.size(), 2);
    EXPECT_TRUE(falhas[0].contains("spImportaAfd", Qt::CaseInsensitive)) << falhas[0].toStdString();
    EXPECT_TRUE(linhas("Falha ao inserir").isEmpty());
    EXPECT_EQ(linhas("Coleta realizada!").size(), 1);
    EXPECT_EQ(nsrsGravados("R1"), sequencia(1, 2));
}

// A process that died after a line's insert committed and before its import call did leaves the
// line noted: the next pass makes the call. A noted line that never reached the table is collected
// again instead.
TEST_F(ImportaAfd, LineLeftPendingByADeadProcessIsImportedByTheNextPass)
{
    registraChamadasImportacao();
    auto script = relogioRoteirizado("R1", {{1, linha1510(1)}, {2, linha1510(2)}, {3, linha1510(3)}});
    script->aoPedir = [](int nsr) { ASSERT_LT(nsr, 3); };
    script->linhas.remove(3);
    core().Sincroniza();
    ASSERT_EQ(chamadasImportacao().size(), 2);

    // NSR 3 stored and noted pending, as a process killed before its import call committed leaves it.
    sql("insert into " + tabelaAfd("R1") + " (nsr, tiporeg, conteudo, importado) values ('000000003', '3', '" +
        linha1510(3) + "', 'N')");
    sql(QStringLiteral("insert into marvessa_afd.tbcoletaimportacao (idrep, nsr, linha, situacao, datahora) values "
                       "('R1', 3, '%1', 'P', %2)")
            .arg(linha1510(3), onPostgres() ? QStringLiteral("now()") : QStringLiteral("0")));
    script->aoPedir = nullptr;
    script->linhas.insert(3, linha1510(3));
    script->linhas.insert(4, linha1510(4));
    core().Sincroniza();
    EXPECT_TRUE(emOrdem(m_view.messages(),
                        {"Último nsr coletado: 4", "Importação retomada do registro 000000003", "Coleta realizada!"}));
    EXPECT_EQ(chamadasPorNsr(),
              (QMap<QString, int>{{"000000001", 1}, {"000000002", 1}, {"000000003", 1}, {"000000004", 1}}));
    EXPECT_EQ(scalar("select count(*) from marvessa_afd.tbcoletaimportacao").toInt(), 0);

    // The note an earlier version kept of its line in hand: called once more when the line is stored,
    // nothing when it never reached the table (the clock is asked for it).
    sql("insert into " + tabelaAfd("R1") + " (nsr, tiporeg, conteudo, importado) values ('000000005', '3', '" +
        linha1510(5) + "', 'N')");
    sql("update marvessa_afd.tbcoletaestado set linhapendente = '" + linha1510(5) + "' where idrep = 'R1'");
    script->linhas.insert(5, linha1510(5));
    core().Sincroniza();
    EXPECT_EQ(linhas("Importação retomada do registro 000000005").size(), 1);
    EXPECT_EQ(chamadasPorNsr().value("000000005"), 1);
    sql("update marvessa_afd.tbcoletaestado set linhapendente = '" + linha1510(6) + "' where idrep = 'R1'");
    script->linhas.insert(6, linha1510(6));
    core().Sincroniza();
    EXPECT_TRUE(linhas("Importação retomada do registro 000000006").isEmpty());
    EXPECT_EQ(chamadasPorNsr().value("000000006"), 1);
    EXPECT_TRUE(scalar("select linhapendente from marvessa_afd.tbcoletaestado").isNull());
}

// A line whose first nine characters are not a number: stored as it is and imported once, but it
// neither passes for the highest NSR (the table is not taken for missing) nor for the NSR requested.
TEST_F(ImportaAfd, LineWithoutANumberForItsNsrIsReportedAndSetAside)
{
    registraChamadasImportacao();
    const QString ilegivel = QStringLiteral("ABCDEFGHI3020120240700123456789012");
    auto script = relogioRoteirizado("R1", {{1, linha1510(1)}, {2, ilegivel}, {3, linha1510(3)}});
    QStringList historia; // the history box is cleared at every cycle
    for (int ciclo = 0; ciclo < 3; ++ciclo) {
        core().Sincroniza();
        historia << m_view.messages();
    }

    EXPECT_EQ(historia.filter(QRegularExpression("^Criando tabela ")).size(), 1);
    EXPECT_TRUE(emOrdem(
        historia,
        {"Falha ao coletar: O relógio respondeu ao pedido do NSR 2 com o registro de NSR ABCDEFGHI",
         "A tabela \"marvessa_afd\".\"tbafd_R1\" tem 1 registro(s) cujo NSR não é um número*", "Último nsr coletado: 2",
         "Falha ao coletar: O relógio respondeu ao pedido do NSR 2 com o registro de NSR ABCDEFGHI",
         "Registro NSR 2 deixado de lado após 3 ciclos seguidos (o relógio respondeu com o registro de NSR ABCDEFGHI)*",
         "Coleta realizada!"}));
    EXPECT_EQ(script->pedidos, (std::vector<int>{1, 2, 2, 2, 3}));
    EXPECT_EQ(nsrsGravados("R1"), (QStringList{"000000001", "000000003", "ABCDEFGHI"}));
    EXPECT_EQ(chamadasPorNsr(), (QMap<QString, int>{{"000000001", 1}, {"000000003", 1}, {"ABCDEFGHI", 1}}));
    EXPECT_EQ(quarentena("R1"), QStringList{"2|o relógio respondeu com o registro de NSR ABCDEFGHI"});
}

// A line set aside because the store refused it is stored and imported from the quarantine once the
// cause is gone; while it is not, it stays there.
TEST_F(ImportaAfd, RefusedLineSetAsideIsStoredFromTheQuarantineOnceFixed)
{
    registraChamadasImportacao();
    auto script = relogioRoteirizado("R1", {{1, linha1510(1)}, {2, linha1510(2)}});
    core().Sincroniza(); // creates the table
    ASSERT_EQ(nsrsGravados("R1"), sequencia(1, 2));
    script->linhas.insert(3, linha1510(3));
    recusa("recusa_3", "before insert", "tbafd_R1", "new.nsr = '000000003'", "registro 3 recusado");
    for (int ciclo = 0; ciclo < 3; ++ciclo)
        core().Sincroniza();
    ASSERT_EQ(quarentena("R1"), QStringList{"3|gravação recusada"});
    EXPECT_EQ(chamadasPorNsr().value("000000003"), 1); // as it was set aside

    core().conectaBanco();
    const std::optional<CadastroRelogio> relogio = Relogios(core().conexao()).porIdrep("R1");
    ASSERT_TRUE(relogio);
    core().defineRelogioAtual(*relogio);
    EXPECT_EQ(core().visita().armazem().reprocessaQuarentena(), 1); // still refused
    EXPECT_EQ(linhas("Registro NSR 3 continua na quarentena: a gravação foi recusada de novo").size(), 1);
    EXPECT_EQ(quarentena("R1").size(), 1);

    retiraRecusa("recusa_3", "tbafd_R1");
    EXPECT_EQ(core().visita().armazem().reprocessaQuarentena(), 0);
    EXPECT_EQ(linhas("Registro NSR 3 gravado a partir da quarentena (a importação o recebeu quando foi deixado de "
                     "lado)")
                  .size(),
              1);
    EXPECT_TRUE(quarentena("R1").isEmpty());
    EXPECT_EQ(nsrsGravados("R1"), sequencia(1, 3));
    EXPECT_EQ(chamadasPorNsr().value("000000003"), 1); // once, as it was set aside

    // Stored now: the collection neither asks for it again nor hands it over again.
    script->pedidos.clear();
    core().Sincroniza();
    EXPECT_TRUE(script->pedidos.empty() || script->pedidos.front() == 4) << script->pedidos.size();
    EXPECT_EQ(chamadasPorNsr().value("000000003"), 1);
}

// How a line is cut into the table's columns, and what the import receives, for lines of every length.
TEST_F(Armazem, ColumnsComeFromTheLineAndTheImportFromTheClockRow)
{
    struct Caso {
        QString linha;
        QString nsr, tiporeg;
    };
    const std::vector<Caso> casos = {
        {linha1510(1), "000000001", "3"},
        {"000000002", "000000002", ""},         // no record type
        {"12345", "12345", ""},                 // shorter than an NSR
        {"0000000077ção", "000000007", "7"},    // stored unchanged, accents included
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHI", "J"}, // not a number: stored as it is
    };
    relogioAtual("R 1 ", 7, 42); // idrep with blanks: used exactly as read
    for (const Caso& c : casos)
        EXPECT_EQ(core().visita().ImportaAfd(c.linha), Gravacao::Gravado) << c.linha.toStdString();

    EXPECT_TRUE(linhas("Falha").isEmpty()) << m_view.messages().join('\n').toStdString();
    const QStringList chamadas = chamadasImportacao();
    ASSERT_EQ(chamadas.size(), qsizetype(casos.size()));
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const Caso& c = casos[i];
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        q.prepare("select tiporeg, conteudo, importado, datahorainclusao is not null from " + tabelaAfd("R 1 ") +
                  " where nsr = ?");
        q.addBindValue(c.nsr);
        ASSERT_TRUE(q.exec() && q.next()) << c.linha.toStdString();
        EXPECT_EQ(q.value(0).toString(), c.tiporeg) << c.linha.toStdString();
        EXPECT_EQ(q.value(1).toString(), c.linha);
        EXPECT_EQ(q.value(2).toString(), QStringLiteral("N"));
        EXPECT_TRUE(q.value(3).toBool());
        EXPECT_EQ(chamadas[qsizetype(i)], c.linha + "|R 1 |7:integer|42:integer");
    }
}

// The demo import procedure (db/sqlite/schema.sql) files the punches of both layouts, record type 3 told apart by
// length, each once, and ignores every other record.
TEST_F(ImportaAfd, DemoImportFilesPunchesOfBothLayoutsOnceAndIgnoresOtherRecords)
{
    const QString p1510 =
        QStringLiteral("000000001") + u'3' + QStringLiteral("050320240807") + QStringLiteral("012034567899"); // 34
    const QString p671 = QStringLiteral("000000002") + u'3' + QStringLiteral("2024-03-05T08:09:00-0300") +
                         QStringLiteral("052998224725") + QStringLiteral("1A2B"); // 50
    const QStringList linhas = {
        p1510,
        p671,
        p1510,                                                                             // imported twice, filed once
        QStringLiteral("000000003") + u'2' + QString(289, u'x'),                           // 1510 employer, 299
        QStringLiteral("000000004") + u'5' + QString(108, u'x'),                           // 671 employee, 118
        QStringLiteral("000000005") + u'6' + QStringLiteral("2024-03-05T08:10:00-030002"), // 671 event, 36
        QStringLiteral("000000006") + u'7' + QString(127, u'0'),                           // REP-P punch, 137
        QStringLiteral("000000007") + u'4' + QString(24, u'0'),                            // 1510 time set, 34
        p1510.left(9 - 1) + QStringLiteral("8") + p1510.mid(9) + u'0',                     // type 3, 35: no layout
        QStringLiteral("000000009") + u'3' + QStringLiteral("2024-03-05T08:09:00-0300") +
            QStringLiteral("052998224725"), // type 3, 46: no layout
    };
    for (const QString& linha : linhas) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        q.prepare(onPostgres() ? QStringLiteral("select spImportaAfd(?, 'R1', 1, 2)")
                               : QStringLiteral("insert into spImportaAfd (linha, rep, idempresa, idunidade) values (?, 'R1', 1, 2)"));
        q.addBindValue(linha);
        ASSERT_TRUE(q.exec()) << linha.toStdString();
    }
    QStringList filed;
    QSqlQuery q = sql(QStringLiteral("select idempresa, idunidade, nsr, tiporeg, datahora, identificador, linha "
                                     "from tbmarcacao where idrep = 'R1' order by nsr"));
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < 7; ++i)
            fields.append(q.value(i).toString());
        filed.append(fields.join(u'|'));
    }
    EXPECT_EQ(filed, (QStringList{"1|2|000000001|3|2024-03-05 08:07|012034567899|" + p1510,
                                  "1|2|000000002|3|2024-03-05 08:09|052998224725|" + p671}));
}

// An import call that fails for a passing cause leaves its line stored and pending: the visit stops and
// says why, and the next pass calls it, once. On the test server the cause is real (a statement held up
// past tempolimitecomando, a backend ended during the call); on SQLite a stand-in fails as a lost
// connection would.
TEST_F(ImportaAfd, CallFailingForAPassingCauseIsMadeByTheNextPassOnce)
{
    registraChamadasImportacao();
    auto script = relogioRoteirizado("R1", {{1, linha1510(1)}, {2, linha1510(2)}, {3, linha1510(3)}});
    QMap<QString, int> chamadas; // SQLite's stand-in
    struct Caso {
        const char* nome;
        QString preparo; // on the test server: how the call of NSR 2 fails
    };
    const std::vector<Caso> casos{
        {"tempo esgotado", QStringLiteral("update controle set lenta = 1")},
        {"sessão encerrada", QStringLiteral("update controle set encerra = 1")},
    };
    if (onPostgres()) {
        sql("create table controle (lenta integer, encerra integer)");
        sql("insert into controle values (0, 0)");
        sql("alter function spImportaAfd(varchar, varchar, integer, integer) rename to spImportaAfd_conta");
        sql("create function spImportaAfd(linha varchar, rep varchar, idempresa integer, idunidade integer) returns "
            "void language plpgsql as $$ begin "
            "if substr(linha, 1, 9) = '000000002' and (select lenta from controle) = 1 then perform pg_sleep(5); end if; "
            "if substr(linha, 1, 9) = '000000002' and (select encerra from controle) = 1 then "
            "perform pg_terminate_backend(pg_backend_pid()); end if; "
            "perform spImportaAfd_conta(linha, rep, idempresa, idunidade); end $$");
    }
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        writeSqliteIni(QStringLiteral("tempolimitecomando=1\r\n"));
        if (onPostgres()) {
            sql(c.preparo);
        } else {
            int falhas = 1;
            core().setProcedimentoImportacao([&chamadas, falhas](const CadastroRelogio&, const QString& linha) mutable {
                if (linha.startsWith(QLatin1String("000000002")) && falhas-- > 0)
                    throw DbError(QStringLiteral("server closed the connection unexpectedly"), true);
                ++chamadas[linha.left(9)];
            });
        }
        core().Sincroniza();
        const QStringList adiadas = linhas("Importação do registro NSR 2 adiada: ");
        ASSERT_EQ(adiadas.size(), 1) << m_view.messages().join('\n').toStdString();
        EXPECT_EQ(linhas("Falha ao coletar: conexão com o banco perdida ou banco ocupado").size(), 1)
            << m_view.messages().join('\n').toStdString();
        // The procedure on the server runs in the store's transaction: the line and its call commit together,
        // so neither is there and the next pass collects the line again. What stands in for it runs
        // outside (as SQL Server's procedure does): the line stays stored, pending, and the next pass calls it.
        const bool juntos = onPostgres();
        EXPECT_EQ(nsrsGravados("R1"), sequencia(1, juntos ? 1 : 2));
        EXPECT_EQ(scalar("select count(*) from marvessa_afd.tbcoletaimportacao where nsr = 2 and situacao = 'P'").toInt(),
                  juntos ? 0 : 1);

        if (onPostgres())
            sql("update controle set lenta = 0, encerra = 0");
        core().Sincroniza();
        EXPECT_EQ(linhas("Importação retomada do registro 000000002").size(), juntos ? 0 : 1);
        EXPECT_EQ(nsrsGravados("R1"), sequencia(1, 3));
        const QMap<QString, int> feitas = onPostgres() ? chamadasPorNsr("R1") : chamadas;
        EXPECT_EQ(feitas, (QMap<QString, int>{{"000000001", 1}, {"000000002", 1}, {"000000003", 1}}));
        EXPECT_EQ(scalar("select count(*) from marvessa_afd.tbcoletaimportacao").toInt(), 0);
        if (!onPostgres())
            break; // the stand-in has one way to fail
        // The clock collected again from its first record.
        sql("delete from " + tabelaAfd("R1"));
        sql("delete from marvessa_afd.tbcoletaestado");
        sql("delete from chamadas");
    }
}

// A line the procedure refuses stays stored and refused with the procedure's message: the visit counts
// as failed (the alert on the third), situacao says so, and the hand-back of the quarantine calls it
// again, once it is accepted.
TEST_F(ImportaAfd, RefusedLineIsKeptApartUntilHandedBackAndCountsTowardTheAlert)
{
    registraChamadasImportacao();
    auto script = relogioRoteirizado("R1", {{1, linha1510(1)}, {2, linha1510(2)}});
    recusaImportacao("000000002");
    core().Sincroniza();
    EXPECT_EQ(linhas("Falha ao executar spimportaafd: ").size(), 1);
    core().Sincroniza();
    core().Sincroniza();
    EXPECT_TRUE(linhas("Falha ao executar spimportaafd: ").isEmpty()); // called once, not every cycle
    EXPECT_EQ(nsrsGravados("R1"), sequencia(1, 2));
    EXPECT_EQ(chamadasPorNsr("R1"), (QMap<QString, int>{{"000000001", 1}}));
    EXPECT_EQ(scalar("select situacao from marvessa_afd.tbcoletaimportacao where nsr = 2").toString(), "R");
    EXPECT_TRUE(scalar("select motivo from marvessa_afd.tbcoletaimportacao where nsr = 2")
                    .toString()
                    .contains("PIS desconhecido"));
    const QStringList alertas = linhas("ALERTA: relógio R1 ");
    ASSERT_EQ(alertas.size(), 1) << m_view.messages().join('\n').toStdString();
    EXPECT_TRUE(alertas[0].contains("a importação recusou")) << alertas[0].toStdString();

    // Fixed in the application, handed back: called once more, and accepted.
    sql("delete from recusa");
    core().conectaBanco();
    core().defineRelogioAtual(Relogios(core().conexao()).porIdrep("R1").value_or(CadastroRelogio{}));
    EXPECT_EQ(core().visita().armazem().reprocessaQuarentena(), 0);
    EXPECT_EQ(chamadasPorNsr("R1"), (QMap<QString, int>{{"000000001", 1}, {"000000002", 1}}));
    EXPECT_EQ(scalar("select count(*) from marvessa_afd.tbcoletaimportacao").toInt(), 0);
}

// Another instance takes the clock in the middle of a visit (this one paused past its hold, say): the
// visit stops at its next write with one line naming the new holder, and writes nothing more for the
// clock: no line, no cursor, no failure count, no alert, no status.
TEST_F(ImportaAfd, VisitWhoseHoldPassedOnWritesNothingMore)
{
    registraChamadasImportacao();
    QMap<int, QString> linhasRelogio;
    for (int n = 1; n <= 6; ++n)
        linhasRelogio.insert(n, linha1510(n));
    auto script = relogioRoteirizado("R1", linhasRelogio);
    script->aoPedir = [this](int nsr) {
        if (nsr == 3)
            sql("update marvessa_afd.tbcoletaposse set dono = 'outra-maquina:7', geracao = geracao + 1");
    };
    core().Sincroniza();
    const QStringList perdida = linhas("Reserva do relógio R1 (Portaria) passou para a instância outra-maquina:7");
    ASSERT_EQ(perdida.size(), 1) << m_view.messages().join('\n').toStdString();
    EXPECT_EQ(nsrsGravados("R1"), sequencia(1, 2));
    EXPECT_EQ(chamadasPorNsr("R1").size(), 2);
    EXPECT_TRUE(linhas("ALERTA: ").isEmpty());
    EXPECT_TRUE(linhas("Enviando").isEmpty());
    EXPECT_EQ(scalar("select ciclosfalha from marvessa_afd.tbcoletaestado where idrep = 'R1'").toInt(), 0);
    EXPECT_EQ(scalar("select dono from marvessa_afd.tbcoletaposse where idrep = 'R1'").toString(), "outra-maquina:7");
}

} // namespace
