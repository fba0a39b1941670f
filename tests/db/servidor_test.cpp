// The database layer with several connections at once, on SQLite and (as <case>_postgres) on the
// tests' own PostgreSQL server; the cases named Servidor need the server and show what SQLite cannot
// (collations, a login's rights, a connection the server ends).

#include "db/controlecoleta.h"
#include "db/reservarelogio.h"
#include "db/statements.h"
#include "db/tabelasrelogio.h"
#include "db/tablenames.h"
#include "support/appfixture.h"

#include <QProcess>
#include <QSysInfo>
#include <QThread>
#include <QUuid>

#include <unistd.h>

#include <atomic>
#include <optional>
#include <latch>
#include <memory>
#include <QThread>

#include <thread>
#include <vector>

namespace topdata::test {
namespace {

class Servidor : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (!onPostgres())
            GTEST_SKIP() << "needs the test server (TOPDATA_POSTGRES)";
    }
    ConnectionSettings conexao(const QString& afd = QStringLiteral("marvessa_afd"))
    {
        ConnectionSettings s = connectionSettings();
        s.databaseAfd = afd;
        return s;
    }
};

class Reserva : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        m_conexao = connectionSettings();
    }
    ConnectionSettings m_conexao;
    std::unique_ptr<Database> conecta()
    {
        auto db = std::make_unique<Database>();
        db->connect(m_conexao);
        ControleColeta(*db, QStringLiteral("marvessa_afd"), QString()).preparaTabelas();
        return db;
    }
    ReservaRelogio reserva(Database& db, const QString& dono)
    {
        return ReservaRelogio(db, QStringLiteral("marvessa_afd"), QStringLiteral("R1"), dono);
    }
};

// One holder at a time; the holder renews; a hold given back or ended is free for another; a hold kept
// after a visit is the holder's alone until it ends.
TEST_F(Reserva, OneHolderAtATime)
{
    auto a = conecta();
    auto b = conecta();
    QString outro;
    EXPECT_TRUE(reserva(*a, "A").toma(60));
    EXPECT_FALSE(reserva(*b, "B").toma(60, &outro));
    EXPECT_EQ(outro, QStringLiteral("A"));
    EXPECT_TRUE(reserva(*a, "A").toma(60)); // renewed
    reserva(*b, "B").libera(); // not B's to give back
    EXPECT_FALSE(reserva(*b, "B").toma(60));
    reserva(*a, "A").libera();
    EXPECT_TRUE(reserva(*b, "B").toma(60));
    reserva(*b, "B").libera(300); // kept for B after its visit
    EXPECT_FALSE(reserva(*a, "A").toma(60, &outro));
    EXPECT_EQ(outro, QStringLiteral("B"));
    EXPECT_TRUE(reserva(*b, "B").toma(60));
    // An instance that died: its hold ends by the server's clock, and another takes the clock.
    EXPECT_TRUE(reserva(*b, "B").toma(-1));
    EXPECT_TRUE(reserva(*a, "A").toma(60));
}

// A killed instance of this machine holds its clocks still; restarted, the utility takes them over at
// once instead of waiting for the hold to end. A live process, or one of another machine, keeps them.
TEST_F(Reserva, AKilledInstanceOfThisMachineIsTakenOverAtOnce)
{
    QProcess morto;
    morto.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
    ASSERT_TRUE(morto.waitForStarted(10000));
    const qint64 pidMorto = morto.processId();
    ASSERT_TRUE(morto.waitForFinished(10000));
    const QString host = QSysInfo::machineHostName();
    struct Caso {
        QString anterior;
        bool morto;
    };
    const std::vector<Caso> casos{
        {host + QStringLiteral(":%1").arg(getppid()), false}, // alive
        {QStringLiteral("outra-maquina:1"), false},
        {QStringLiteral("sem-pid"), false},
    };
    auto db = conecta();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.anterior.toStdString());
        EXPECT_EQ(ReservaRelogio::donoMorto(c.anterior), c.morto);
    }
    // A pid that ran and ended: gone.
    const QString finado = host + QStringLiteral(":%1").arg(pidMorto);
    EXPECT_TRUE(ReservaRelogio::donoMorto(finado));
    EXPECT_TRUE(reserva(*db, finado).toma(600));
    EXPECT_FALSE(reserva(*db, "eu").toma(600));
    EXPECT_FALSE(reserva(*db, "eu").assumeDe("outro", 600)); // only from the holder named
    EXPECT_TRUE(reserva(*db, "eu").assumeDe(finado, 600));
    EXPECT_FALSE(reserva(*db, finado).toma(600));
}

// Instances racing for free clocks: each clock goes to exactly one of them.
TEST_F(Reserva, RacingInstancesGetEachClockOnce)
{
    constexpr int kInstancias = 4;
    constexpr int kRelogios = 20;
    std::atomic<int> tomados[kRelogios] = {};
    std::latch conectadas(kInstancias); // a connection belongs to its thread: each instance makes its own
    {
        std::vector<std::jthread> instancias;
        for (int i = 0; i < kInstancias; ++i)
            instancias.emplace_back([&, i] {
                std::unique_ptr<Database> db;
                try {
                    db = conecta();
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                }
                conectadas.arrive_and_wait();
                for (int r = 0; db && r < kRelogios; ++r) {
                    try {
                        ReservaRelogio rr(*db, QStringLiteral("marvessa_afd"), QStringLiteral("R%1").arg(r),
                                          QStringLiteral("instancia-%1").arg(i));
                        if (rr.toma(60))
                            ++tomados[r];
                    } catch (const std::exception& e) {
                        ADD_FAILURE() << e.what();
                    }
                }
            });
    }
    for (int r = 0; r < kRelogios; ++r)
        EXPECT_EQ(tomados[r], 1) << "R" << r;
}

// Under a collation that orders text as people read it, a row whose NSR holds superscript digits or
// letters may sort among or above real NSRs; the highest stored NSR is still the highest nine ASCII digits.
TEST_F(Servidor, HighestNsrIgnoresRowsThatAreNotNumbersUnderAnyCollation)
{
    for (const char* collation : {"C", "und-x-icu", "pt-BR-x-icu"}) {
        SCOPED_TRACE(collation);
        Database db; // a connection of its own: the column's type changes under it
        db.connect(conexao());
        TabelasRelogio tabelas(db, QStringLiteral("marvessa_afd"), QStringLiteral("R1"));
        sql(QStringLiteral("drop table if exists marvessa_afd.\"tbafd_R1\""));
        tabelas.criaTabelaAfd();
        sql(QStringLiteral("alter table marvessa_afd.\"tbafd_R1\" alter column nsr type varchar(9) collate \"%1\"")
                .arg(QLatin1String(collation)));
        for (const char* nsr : {"000000007", "000000008", "00000009²", "00000001½", "ABCDEFGHI", "00000001０"})
            tabelas.insereAfd(QString::fromUtf8(nsr), QStringLiteral("3"), QStringLiteral("linha"));
        const TabelasRelogio::MaiorNsr maior = tabelas.maiorNsr();
        EXPECT_EQ(maior.maximo, 8);
        EXPECT_EQ(tabelas.nsrsAPartirDe(1, 10), (std::vector<int>{7, 8}));
    }
}

// Instances starting together on a new AFD schema each make the utility's own tables only when missing:
// none fails because another made them first.
TEST_F(Servidor, InstancesStartingTogetherMakeTheOwnTablesWithoutError)
{
    for (int rodada = 0; rodada < 5; ++rodada) {
        const QString afd = QStringLiteral("afd_%1").arg(rodada);
        const ConnectionSettings s = conexao(afd);
        std::atomic<int> falhas{0};
        std::vector<std::jthread> instancias;
        for (int i = 0; i < 4; ++i)
            instancias.emplace_back([&, i] {
                try {
                    Database db;
                    db.connect(s);
                    ControleColeta(db, afd, QStringLiteral("R%1").arg(i)).carrega();
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                    ++falhas;
                }
            });
        instancias.clear();
        EXPECT_EQ(falhas, 0);
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from %1.tbcoletaestado").arg(afd)).toInt(), 4);
    }
}

// A login that may not create tables in the AFD schema gets one message naming the table and the right,
// not an error about a table that does not exist.
TEST_F(Servidor, ALoginWithoutTheRightToCreateIsToldWhichRightAndTable)
{
    const QString login = QStringLiteral("sem_direito_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    sql(QStringLiteral("create role %1 login password 'senha-de-teste'").arg(login));
    sql(QStringLiteral("create schema afd_restrito"));
    sql(QStringLiteral("grant usage on schema afd_restrito to %1").arg(login));
    ConnectionSettings s = conexao(QStringLiteral("afd_restrito"));
    s.user = login;
    s.password = QStringLiteral("senha-de-teste");
    {
        Database db;
        db.connect(s);
        try {
            ControleColeta(db, QStringLiteral("afd_restrito"), QStringLiteral("R1")).carrega();
            ADD_FAILURE() << "the state was read without its tables";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("direito de criar tabelas"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("\"afd_restrito\".\"tbcoletaestado\"")))
                << e.message().toStdString();
        }
    }
    // Made by the schema script's owner, the same login collects.
    for (const QString& ddl : {sql::criaEstadoColeta(SqlDialect::postgreSql(), "afd_restrito.tbcoletaestado"),
                               sql::criaQuarentena(SqlDialect::postgreSql(), "afd_restrito.tbcoletaquarentena"),
                               sql::criaSemRegistro(SqlDialect::postgreSql(), "afd_restrito.tbcoletasemregistro"),
                               sql::criaImportacao(SqlDialect::postgreSql(), "afd_restrito.tbcoletaimportacao")})
        sql(ddl);
    sql(QStringLiteral("grant select, insert, update, delete on all tables in schema afd_restrito to %1").arg(login));
    Database db;
    db.connect(s);
    EXPECT_EQ(ControleColeta(db, QStringLiteral("afd_restrito"), QStringLiteral("R1")).carrega().proximoNsr, 0);
    db.disconnect();
    sql(QStringLiteral("drop owned by %1").arg(login));
    sql(QStringLiteral("drop role %1").arg(login));
}

// A schema missing once clocks were visited is a changed databaseAFD: no new one is made in its place.
TEST_F(Servidor, AMissingAfdSchemaIsMadeOnlyBeforeTheFirstVisit)
{
    {
        Database db;
        db.connect(conexao(QStringLiteral("afd_novo")));
    }
    EXPECT_EQ(scalar("select count(*) from pg_namespace where nspname = 'afd_novo'").toInt(), 1);
    sql("insert into tbrep (idempresa, idunidade, idrep, ultimostatus, dhultimostatus) values (1, 1, 'R1', '', localtimestamp)");
    Database db;
    try {
        db.connect(conexao(QStringLiteral("afd_mudado")));
        ADD_FAILURE() << "a new AFD schema was made after clocks were visited";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("ALERTA: "))) << e.message().toStdString();
    }
    EXPECT_FALSE(db.isConnected());
    EXPECT_EQ(scalar("select count(*) from pg_namespace where nspname = 'afd_mudado'").toInt(), 0);
}

// Instances on other machines call the import procedure in turns through a lock the database holds for
// the call; the procedure here records a call that began while another was under way (with a lock of
// its own let go before it returns: one of its transaction would be let go together with the turn, and
// a waiting call could find it still held).
TEST_F(Servidor, ImportCallsOfSeveralInstancesTakeTurns)
{
    sql("create table sobreposicoes (n integer)");
    sql("create or replace function spImportaAfd(linha varchar, rep varchar, idempresa integer, idunidade integer) "
        "returns void language plpgsql as $$ declare sozinha boolean; begin "
        "sozinha := pg_try_advisory_lock(4242); "
        "if not sozinha then insert into sobreposicoes values (1); end if; "
        "perform pg_sleep(0.01); "
        "if sozinha then perform pg_advisory_unlock(4242); end if; end $$");
    const ConnectionSettings s = conexao();
    const auto chamadas = [&s](bool emTurnos) {
        std::vector<std::jthread> instancias;
        for (int i = 0; i < 4; ++i)
            instancias.emplace_back([&s, emTurnos, i] {
                try {
                    Database db;
                    db.connect(s);
                    for (int n = 0; n < 10; ++n) {
                        db.exec(sql::importaAfd(db.dialect(), emTurnos), {{":plinha", QStringLiteral("linha %1").arg(n)},
                                                                {":prep", QStringLiteral("R%1").arg(i)},
                                                                {":pidempresa", 1},
                                                                {":pidunidade", 1}});
                    }
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                }
            });
    };
    chamadas(true);
    EXPECT_EQ(scalar("select count(*) from sobreposicoes").toInt(), 0);
    chamadas(false); // the check sees calls that overlap
    EXPECT_GT(scalar("select count(*) from sobreposicoes").toInt(), 0);

    // A call that fails gives its turn back with it: another session takes the turn at once.
    sql("create or replace function spImportaAfd(linha varchar, rep varchar, idempresa integer, idunidade integer) "
        "returns void language plpgsql as $$ begin raise exception 'spImportaAfd recusou %', linha; end $$");
    Database quemFalha;
    quemFalha.connect(s);
    EXPECT_THROW(quemFalha.exec(sql::importaAfd(quemFalha.dialect(), true),
                                {{":plinha", QStringLiteral("linha")}, {":prep", QStringLiteral("R")},
                                 {":pidempresa", 1}, {":pidunidade", 1}}),
                 DbError);
    // The server lets the lock go as it ends the failed statement's transaction, which may come a moment
    // after the error reached the client on a loaded machine.
    bool livre = false;
    for (int tentativa = 0; tentativa < 50 && !livre; ++tentativa) {
        livre = scalar("select pg_try_advisory_lock(hashtext('spImportaAfd'))").toBool();
        if (!livre)
            QThread::msleep(100);
    }
    EXPECT_TRUE(livre) << "the failed call kept the turn";
}

// A statement the server holds up longer than the bound fails with the server's text, and the
// connection goes on.
TEST_F(Servidor, AStatementLongerThanItsBoundFailsAndTheConnectionGoesOn)
{
    ConnectionSettings s = conexao();
    s.statementTimeoutSeconds = 1;
    Database db;
    db.connect(s);
    try {
        db.select(QStringLiteral("select pg_sleep(3)"));
        ADD_FAILURE() << "a statement ran past its bound";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("statement timeout"))) << e.message().toStdString();
        EXPECT_TRUE(e.passageira()) << "a timeout passes: what it held up may succeed later";
    }
    EXPECT_EQ(db.select(QStringLiteral("select 1 as um")).front().value(QStringLiteral("um")).toInt(), 1);
}

// A connection the server ends fails the statement in hand with the driver's text; a new connection works.
TEST_F(Servidor, AConnectionTheServerEndsFailsLoudlyAndANewOneWorks)
{
    Database db;
    db.connect(conexao());
    db.exec(QStringLiteral("set application_name = 'a-terminar'"));
    sql("select pg_terminate_backend(pid) from pg_stat_activity where application_name = 'a-terminar' and "
        "datname = current_database()");
    try {
        db.select(sql::listaRelogios());
        ADD_FAILURE() << "a statement ran on a connection the server ended";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.passageira()) << e.message().toStdString();
    }
    // Under suspicion, the connection is opened again before its next user.
    EXPECT_TRUE(db.suspeita());
    db.ensureConnected();
    EXPECT_NO_THROW(db.select(sql::listaRelogios()));
    // A statement's own fault is not a passing one.
    try {
        db.select(QStringLiteral("select * from nao_existe"));
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.passageira()) << e.message().toStdString();
    }
}

// A hold is kept by the server's clock in UTC: sessions in time zones nine hours apart (and one in
// daylight saving time) never both take one clock, and a hold that ended is free for each of them.
TEST_F(Servidor, HoldsDoNotFollowTheSessionsTimeZone)
{
    const char* fusos[] = {"Asia/Tokyo", "UTC", "America/Sao_Paulo", "America/New_York"};
    std::vector<std::unique_ptr<Database>> sessoes;
    for (const char* fuso : fusos) {
        auto db = std::make_unique<Database>();
        db->connect(conexao());
        db->exec(QStringLiteral("set time zone '%1'").arg(QLatin1String(fuso)));
        sessoes.push_back(std::move(db));
    }
    ControleColeta(*sessoes.front(), QStringLiteral("marvessa_afd"), QString()).preparaTabelas();
    for (std::size_t quem = 0; quem < sessoes.size(); ++quem) {
        SCOPED_TRACE(fusos[quem]);
        const QString idrep = QStringLiteral("R%1").arg(quem);
        const QString dono = QStringLiteral("instancia-%1").arg(quem);
        EXPECT_GT(ReservaRelogio(*sessoes[quem], QStringLiteral("marvessa_afd"), idrep, dono).toma(600), 0);
        for (std::size_t outro = 0; outro < sessoes.size(); ++outro)
            if (outro != quem)
                EXPECT_EQ(ReservaRelogio(*sessoes[outro], QStringLiteral("marvessa_afd"), idrep, QStringLiteral("x"))
                              .toma(600),
                          0)
                    << fusos[outro];
        ReservaRelogio(*sessoes[quem], QStringLiteral("marvessa_afd"), idrep, dono).libera(0);
        EXPECT_GT(ReservaRelogio(*sessoes[(quem + 1) % sessoes.size()], QStringLiteral("marvessa_afd"), idrep,
                                 QStringLiteral("seguinte"))
                      .toma(600),
                  0);
    }
}

// Once the utility's own tables are there, preparing them reads the catalog and changes nothing: a
// long reader of the state table (a backup) does not hold it up, as an ALTER waiting for its exclusive
// lock would, behind which every other statement on the table would queue.
TEST_F(Servidor, PreparingTablesThatAreThereAsksForNoLock)
{
    Database db;
    db.connect(conexao());
    ASSERT_EQ(ControleColeta(db, QStringLiteral("marvessa_afd"), QString()).preparaTabelas(), QString());
    Database leitor;
    leitor.connect(conexao());
    leitor.exec(QStringLiteral("begin"));
    leitor.select(QStringLiteral("select count(*) as n from marvessa_afd.tbcoletaestado"));
    ConnectionSettings curto = conexao();
    curto.statementTimeoutSeconds = 2; // an ALTER would wait for the reader and fail here
    Database outro;
    outro.connect(curto);
    EXPECT_EQ(ControleColeta(outro, QStringLiteral("marvessa_afd"), QString()).preparaTabelas(), QString());
    leitor.exec(QStringLiteral("rollback"));
}

} // namespace
} // namespace topdata::test
