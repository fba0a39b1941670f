// The clock check and collection pass against SQLite and a real emulador-rep.

#include "coletafixture.h"

#include "db/dialect.h"
#include "db/statements.h"

#include <QSqlQuery>

using namespace topdata;
using namespace topdata::test;

namespace {

QJsonObject relogioEmulado(const QString& serie, int registros, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("numeroSerie"), serie);
    if (registros > 0)
        extra.insert(QStringLiteral("registros"), registros);
    return extra;
}

const QString kSerie = QStringLiteral("4004330012345");

class ColetaRelogio : public ColetaFixture {};

TEST_F(ColetaRelogio, FirstVisitCreatesTheTableAndCollectsFromNsr1)
{
    startEmulator({relogioEmulado(kSerie, 5)});
    cadastraRelogio(kSerie, kSerie);
    registraChamadasImportacao();
    CoreUnderTest& c = nucleo();
    c.Sincroniza();

    const QStringList msgs = m_view.messages();
    EXPECT_TRUE(
        emOrdem(msgs, {"Verificando: 4004330012345 - Portaria", "Criando tabela marvessa_afd.tbafd_4004330012345",
                       "Verificando novos registros...", "Coleta realizada!", "Tudo sincronizado"}));
    EXPECT_TRUE(linhas("Último nsr coletado: ").isEmpty());
    EXPECT_TRUE(linhas("Falha").isEmpty()) << msgs.join('\n').toStdString();
    EXPECT_FALSE(c.visita().vlrep671); // firmware 4.10
    EXPECT_TRUE(c.visita().Comunicando);

    EXPECT_EQ(nsrsGravados(kSerie), sequencia(1, 5));
    QSqlQuery q = sql("select nsr, tiporeg, conteudo, importado, datahorainclusao from " + tabelaAfd(kSerie));
    int linhasLidas = 0;
    while (q.next()) {
        ++linhasLidas;
        const QString conteudo = q.value(2).toString();
        EXPECT_EQ(conteudo.size(), 34) << conteudo.toStdString(); // Portaria 1510 punch
        EXPECT_EQ(q.value(0).toString(), conteudo.left(9));
        EXPECT_EQ(q.value(1).toString(), QStringLiteral("3"));
        EXPECT_EQ(q.value(3).toString(), QStringLiteral("N"));
        const QDateTime inclusao = q.value(4).typeId() == QMetaType::QDateTime
                                       ? q.value(4).toDateTime()
                                       : QDateTime::fromString(q.value(4).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_TRUE(inclusao.isValid()) << q.value(4).toString().toStdString();
    }
    EXPECT_EQ(linhasLidas, 5);

    // Every line went to the import procedure with the clock row's values, and the demo's import filed it.
    const QStringList chamadas = chamadasImportacao();
    ASSERT_EQ(chamadas.size(), 5);
    for (const QString& ch : chamadas)
        EXPECT_TRUE(ch.endsWith("|4004330012345|1:integer|1:integer")) << ch.toStdString();
    EXPECT_EQ(nsrsMarcacao(kSerie), sequencia(1, 5));

    // The AFD file keeps a write-ahead log as the application database does: a commit per record
    // costs no sync of its own, and a killed process keeps every committed record.
    if (!onPostgres())
        EXPECT_EQ(scalar("pragma marvessa_afd.journal_mode").toString(), QStringLiteral("wal"));

    EXPECT_EQ(ultimoStatus(kSerie), QString()); // cleared after a successful collection, not null
    EXPECT_FALSE(scalar("select dhultimostatus from tbrep").isNull());
    EXPECT_EQ(m_view.clockWindowsAlive, 0);
}

TEST_F(ColetaRelogio, SecondVisitStartsAboveTheHighestStoredNsr)
{
    startEmulator({relogioEmulado(kSerie, 5)});
    cadastraRelogio(kSerie, kSerie);
    registraChamadasImportacao();
    nucleo().Sincroniza();
    ASSERT_EQ(nsrsGravados(kSerie), sequencia(1, 5));
    const QStringList antes = chamadasImportacao();

    // Nothing new: the pass reads the next NSR and the clock has nothing there.
    nucleo().Sincroniza();
    EXPECT_TRUE(
        emOrdem(m_view.messages(), {"Último nsr coletado: 6", "Verificando novos registros...", "Coleta realizada!"}));
    EXPECT_TRUE(linhas("Criando tabela").isEmpty());
    EXPECT_EQ(chamadasImportacao(), antes);

    // The same clock with three more punches: only those are asked for and stored.
    m_emulador->stop();
    startEmulator({relogioEmulado(kSerie, 8)});
    sql(QStringLiteral("update tbrep set portaip = %1").arg(m_emulador->port(kSerie)));
    nucleo().Sincroniza();
    EXPECT_TRUE(emOrdem(m_view.messages(), {"Último nsr coletado: 6", "Coleta realizada!"}));
    EXPECT_TRUE(linhas("Falha").isEmpty()) << m_view.messages().join('\n').toStdString();
    EXPECT_EQ(nsrsGravados(kSerie), sequencia(1, 8));
    const QStringList depois = chamadasImportacao();
    ASSERT_EQ(depois.size(), 8);
    EXPECT_EQ(depois.mid(0, 5), antes);
    for (int i = 5; i < 8; ++i)
        EXPECT_TRUE(depois[i].startsWith(sequencia(6, 8)[i - 5])) << depois[i].toStdString();
    EXPECT_EQ(nsrsMarcacao(kSerie), sequencia(1, 8));
}

// The clock's status says "Coleta" whenever a visit hands a line over, though the collection writes the
// same status once a second at most; the status a visit ends with ("" once collected) is written at once.
TEST_F(ColetaRelogio, StatusSaysCollectingWhileTheLinesAreStored)
{
    startEmulator({relogioEmulado(kSerie, 3)});
    cadastraRelogio(kSerie, kSerie);
    QStringList vistos; // "nsr:status" as the import call finds the clock's row
    nucleo().setProcedimentoImportacao([&](const CadastroRelogio&, const QString& linha) {
        vistos << linha.left(9) + QLatin1Char(':') + ultimoStatus(kSerie);
    });
    nucleo().Sincroniza();
    EXPECT_EQ(ultimoStatus(kSerie), QString());

    // The next visit, with three more punches: its status is written again from its start.
    m_emulador->stop();
    startEmulator({relogioEmulado(kSerie, 6)});
    sql(QStringLiteral("update tbrep set portaip = %1").arg(m_emulador->port(kSerie)));
    nucleo().Sincroniza();
    QStringList esperados;
    for (const QString& nsr : sequencia(1, 6))
        esperados << nsr + QStringLiteral(":Coleta");
    EXPECT_EQ(vistos, esperados);
    EXPECT_EQ(ultimoStatus(kSerie), QString());
    EXPECT_EQ(nsrsGravados(kSerie), sequencia(1, 6));
}

TEST_F(ColetaRelogio, EmptyTableStartsAtNsr1WithoutCreatingIt)
{
    startEmulator({relogioEmulado(kSerie, 2)});
    cadastraRelogio(kSerie, kSerie);
    sql("create table " + tabelaAfd(kSerie) +
        " (nsr varchar(9) not null primary key, tiporeg varchar(1) not null, "
        "conteudo varchar(500) not null, importado char(1) not null, datahorainclusao timestamp)");
    nucleo().Sincroniza();
    EXPECT_TRUE(emOrdem(m_view.messages(), {"Último nsr coletado: 1", "Coleta realizada!"}));
    EXPECT_TRUE(linhas("Criando tabela").isEmpty());
    EXPECT_EQ(nsrsGravados(kSerie), sequencia(1, 2));
}

// The registered number must be the reported serial number exactly: with case, leading zeros and blanks.
TEST_F(ColetaRelogio, SerialNumberMustMatchExactly)
{
    startEmulator({relogioEmulado(kSerie, 3), relogioEmulado("REP00ab", 2)});
    cadastraRelogio("04004330012345", kSerie);
    cadastraRelogio("4004330012345 ", kSerie);
    cadastraRelogio(" 4004330012345", kSerie);
    cadastraRelogio("REP00AB", "REP00ab");
    cadastraRelogio("REP00ab", "REP00ab"); // the right one, last: the cycle still reaches it
    nucleo().Sincroniza();

    EXPECT_EQ(linhas("Número do rep identificado é diferente do cadastrado: "),
              (QStringList{"Número do rep identificado é diferente do cadastrado: 04004330012345/4004330012345",
                           "Número do rep identificado é diferente do cadastrado: 4004330012345 /4004330012345",
                           "Número do rep identificado é diferente do cadastrado:  4004330012345/4004330012345",
                           "Número do rep identificado é diferente do cadastrado: REP00AB/REP00ab"}));
    for (const QString idrep : {"04004330012345", "4004330012345 ", " 4004330012345", "REP00AB"}) {
        EXPECT_EQ(ultimoStatus(idrep), QStringLiteral("<null>")) << idrep.toStdString(); // status not touched
        EXPECT_FALSE(existeTabelaAfd(idrep)) << idrep.toStdString();
    }
    EXPECT_EQ(linhas("Criando tabela "), QStringList{"Criando tabela marvessa_afd.tbafd_REP00ab"});
    EXPECT_EQ(nsrsGravados("REP00ab"), sequencia(1, 2));
    EXPECT_EQ(ultimoStatus("REP00ab"), QString());
    EXPECT_EQ(m_view.clockWindowsAlive, 0);
}

TEST_F(ColetaRelogio, Portaria671ClockStoresItsLayout)
{
    startEmulator({relogioEmulado("671A", 3, {{"versaoFirmware", "5.02"}})});
    cadastraRelogio("671A", "671A");
    CoreUnderTest& c = nucleo();
    c.Sincroniza();
    EXPECT_TRUE(c.visita().vlrep671);
    EXPECT_EQ(linhas("Coleta realizada!").size(), 1);
    EXPECT_EQ(nsrsGravados("671A"), sequencia(1, 3));
    QSqlQuery q = sql("select tiporeg, length(conteudo) from " + tabelaAfd("671A"));
    while (q.next()) {
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("3"));
        EXPECT_EQ(q.value(1).toInt(), 50);
    }
    EXPECT_EQ(nsrsMarcacao("671A"), sequencia(1, 3));
}

// Each case runs a cycle with only that clock active (each visit starts from a fresh Visita).
TEST_F(ColetaRelogio, Portaria671RuleFollowsTheFirstDigitOfTheFirmware)
{
    struct Caso {
        const char* serie;
        const char* versao;
        bool rep671;
    };
    const Caso casos[] = {{"F502", "5.02", true},    {"F410", "4.10", false}, {"F103", "10.3", false},
                          {"FSEM", "versão", false}, {"F9", "V9.1-b", true},  {"F0", "0.9", false},
                          {"FVAZ", "", false},       {"F6", " 6", true}};
    QJsonArray relogios;
    for (const Caso& caso : casos)
        relogios.append(relogioEmulado(caso.serie, 1, {{"versaoFirmware", caso.versao}}));
    startEmulator(relogios);
    for (const Caso& caso : casos)
        cadastraRelogio(caso.serie, caso.serie);
    CoreUnderTest& c = nucleo();
    for (const Caso& caso : casos) {
        sql(QStringLiteral("update tbrep set ativo = case when idrep = '%1' then 'S' else 'N' end").arg(caso.serie));
        c.Sincroniza();
        EXPECT_EQ(c.visita().vlrep671, caso.rep671) << caso.versao;
        EXPECT_EQ(nsrsGravados(caso.serie).size(), 1) << caso.versao;
    }
}

TEST_F(ColetaRelogio, ClockThatDoesNotAnswerLeavesTheNextClockVisited)
{
    startEmulator({relogioEmulado("DESLIGADO", 3, {{"conexao", "desligado"}}),
                    relogioEmulado("MUDO", 3,
                                   {{"falhas", QJsonArray{QJsonObject{{"metodo", "SolicitarInformacoesRep"},
                                                                      {"atrasoMs", 3000}}}}}),
                    relogioEmulado("VIVO", 2)});
    cadastraRelogio("DESLIGADO", "DESLIGADO", "Sem rede");
    cadastraRelogio("MUDO", "MUDO", "Travado");
    cadastraRelogio("VIVO", "VIVO", "Portaria");
    nucleo(300).Sincroniza();

    EXPECT_EQ(linhas("Falha ao obter número do coletor: "),
              (QStringList{"Falha ao obter número do coletor: Erro", "Falha ao obter número do coletor: Timeout"}));
    EXPECT_TRUE(
        emOrdem(m_view.messages(), {"Verificando: DESLIGADO - Sem rede", "Falha ao obter número do coletor: Erro",
                                    "Verificando: MUDO - Travado", "Falha ao obter número do coletor: Timeout",
                                    "Verificando: VIVO - Portaria", "Coleta realizada!"}));
    EXPECT_EQ(ultimoStatus("DESLIGADO"), QStringLiteral("<null>"));
    EXPECT_EQ(ultimoStatus("MUDO"), QStringLiteral("<null>"));
    EXPECT_FALSE(existeTabelaAfd("DESLIGADO"));
    EXPECT_EQ(nsrsGravados("VIVO"), sequencia(1, 2));
    EXPECT_EQ(m_view.clockWindowsAlive, 0);
}

// A record that is still not ready after the polling bound ends the collection there; the next
// cycle starts again at that record instead of leaving it behind.
TEST_F(ColetaRelogio, RecordNotReadyPastThePollBoundIsCollectedNextCycle)
{
    startEmulator(
        {relogioEmulado(kSerie, 5, {{"naoProntos", QJsonArray{QJsonObject{{"nsr", 3}, {"consultas", 1001}}}}})});
    cadastraRelogio(kSerie, kSerie);
    nucleo().Sincroniza();
    EXPECT_EQ(linhas("Falha ao coletar: "), QStringList{"Falha ao coletar: Timeout"});
    EXPECT_TRUE(linhas("Coleta realizada!").isEmpty());
    EXPECT_EQ(nsrsGravados(kSerie), sequencia(1, 2));
    EXPECT_EQ(ultimoStatus(kSerie), QStringLiteral("Coleta"));
    EXPECT_EQ(m_time.slept, 1000 * 2 * 10); // the bound: 1000 polls, 20 ms apart

    nucleo().Sincroniza();
    EXPECT_TRUE(emOrdem(m_view.messages(), {"Último nsr coletado: 3", "Coleta realizada!"}));
    EXPECT_EQ(nsrsGravados(kSerie), sequencia(1, 5));
    EXPECT_EQ(nsrsMarcacao(kSerie), sequencia(1, 5));
    EXPECT_EQ(ultimoStatus(kSerie), QString());
}

// NSRs the clock does not have (status 5) are passed over; the records around them are stored.
TEST_F(ColetaRelogio, NsrsTheClockDoesNotHaveArePassedOver)
{
    startEmulator({relogioEmulado(kSerie, 6, {{"nsrAusentes", QJsonArray{2, 3}}})});
    cadastraRelogio(kSerie, kSerie);
    nucleo().Sincroniza();
    EXPECT_EQ(linhas("Coleta realizada!").size(), 1);
    EXPECT_EQ(nsrsGravados(kSerie), (QStringList{"000000001", "000000004", "000000005", "000000006"}));
}

// A store refusal that is not a repeated NSR (here a passing one) ends the collection at that
// record; once the cause is gone, the next cycle starts there and stores everything once.
TEST_F(ColetaRelogio, InsertFailingForAPassingReasonIsRetriedNextCycle)
{
    startEmulator({relogioEmulado(kSerie, 5)});
    cadastraRelogio(kSerie, kSerie);
    const SqlDialect& d = onPostgres() ? SqlDialect::postgreSql() : SqlDialect::sqlite();
    sql(sql::criaTabelaAfd(d, d.perClockTable("marvessa_afd", "tbafd_" + kSerie)));
    recusa("falha_passageira", "before insert", "tbafd_" + kSerie, "new.nsr = '000000003'", "disco cheio");

    nucleo().Sincroniza();
    EXPECT_TRUE(emOrdem(m_view.messages(), {"Último nsr coletado: 1", "Falha ao inserir registro na tabela AFD: *",
                                            "Falha ao coletar: Falha ao gravar o registro 000000003"}));
    // The driver's text, which each driver frames in its own way.
    EXPECT_TRUE(linhas("Falha ao inserir registro na tabela AFD: ").join('\n').contains("disco cheio"))
        << m_view.messages().join('\n').toStdString();
    EXPECT_EQ(nsrsGravados(kSerie), sequencia(1, 2));

    retiraRecusa("falha_passageira", "tbafd_" + kSerie);
    nucleo().Sincroniza();
    EXPECT_TRUE(emOrdem(m_view.messages(), {"Último nsr coletado: 3", "Coleta realizada!"}));
    EXPECT_TRUE(linhas("Falha").isEmpty()) << m_view.messages().join('\n').toStdString();
    EXPECT_EQ(nsrsGravados(kSerie), sequencia(1, 5));
    EXPECT_EQ(nsrsMarcacao(kSerie), sequencia(1, 5));
}

TEST_F(ColetaRelogio, TableThatCannotBeCreatedEndsThePassAfterTheStatus)
{
    startEmulator({relogioEmulado(kSerie, 2)});
    cadastraRelogio(kSerie, kSerie);
    // Something else holds the table's name: the highest-NSR query fails and so does the creation.
    sql("create view marvessa_afd.\"tbafd_" + kSerie + "\" as select 1 as outra");
    CoreUnderTest& c = nucleo();
    c.Sincroniza();
    const QStringList msgs = m_view.messages();
    const qsizetype criando = msgs.indexOf("Criando tabela marvessa_afd.tbafd_" + kSerie);
    ASSERT_GE(criando, 0) << msgs.join('\n').toStdString();
    ASSERT_LT(criando + 1, msgs.size());
    EXPECT_TRUE(msgs[criando + 1].startsWith("EXCEÇÃO: ")) << msgs[criando + 1].toStdString();
    EXPECT_GT(msgs[criando + 1].size(), QString("EXCEÇÃO: ").size());
    EXPECT_TRUE(linhas("Verificando novos registros...").isEmpty());
    EXPECT_EQ(ultimoStatus(kSerie), QStringLiteral("Coleta"));
    EXPECT_TRUE(c.visita().Comunicando);
    EXPECT_EQ(m_view.clockWindowsAlive, 0);
}

} // namespace
