/*
 * Runs whole synchronisation cycles, by calling Sincroniza or by ticks of Timer1Timer, and judges
 * them by the lines left in the view's history, its counters and the settings held afterwards. The
 * settings file is written before core() is first called, because the tick counter and the default
 * CPF are loaded at start; later cycles read the file again. Clocks that take part are given a
 * component that fails at once, so the tests reach the cycle's own decisions: whom to visit, when
 * to clear the history and how a failure ends. The last test needs no cycle and checks the
 * decoding of the stored password alone.
 */
#include "app/settings.h"
#include "support/appfixture.h"

#include <QFile>
#include <QRegularExpression>

#include <QElapsedTimer>
#include <QTcpServer>

using namespace topdata;
using namespace topdata::test;

namespace {

// A component that fails every call: the clock passes end at once, whatever they ask.
SdkBackendFactory unreachableClocks()
{
    // A new component for each request, so nothing carries over from one clock's visit to the
    // next.
    return [] {
        struct Down final : InnerRepPlusInterface {
            SdkValue invoke(std::string_view, const std::vector<SdkArg>&) override { throw SdkError("sem relógio"); }
        };
        return std::make_unique<Down>();
    };
}

class Cycle : public AppFixture {
protected:
    // Writes the settings first and calls core() after, because the core loads temposinc and
    // cpfpadrao at its start. Each setting in `extra` brings its own line end.
    CoreUnderTest& sqliteCore(const QString& extra = {})
    {
        writeSqliteIni(extra);
        CoreUnderTest& c = core();
        c.setSdkBackendFactory(unreachableClocks());
        return c;
    }
    // The prefix is escaped because lines hold dots and parentheses, and anchored because filter()
    // otherwise accepts a match anywhere in the line. The order of the history is kept.
    QStringList lines(const QString& prefix) const
    {
        return m_view.messages().filter(QRegularExpression("^" + QRegularExpression::escape(prefix)));
    }
};

TEST_F(Cycle, NoActiveClockConnectsAndEnds)
{
    // A line from before: the equality below holds only if it has been cleared away by the end of
    // the cycle.
    m_view.history << QStringLiteral("anterior");
    sqliteCore().Sincroniza();
    EXPECT_EQ(m_view.messages(), QStringList{QStringLiteral("Tudo sincronizado")});
    EXPECT_EQ(m_view.status, QString());
    // The connection does not outlive the cycle, so the next one connects anew.
    EXPECT_FALSE(core().conexao().isConnected());
}

// The three clocks left out fail one condition each: 222 is not active, 333 carries the last flag
// set to S, 444 is of another make.
TEST_F(Cycle, VisitsOnlyActiveTopdataClocksEachOnce)
{
    addClock(QStringLiteral("111"), QStringLiteral("Portaria"), 1);
    addClock(QStringLiteral("222"), QStringLiteral("Inativo"), 1, "TOPDATA", "N");
    addClock(QStringLiteral("333"), QStringLiteral("Local"), 1, "TOPDATA", "S", "S");
    addClock(QStringLiteral("444"), QStringLiteral("Outro"), 1, "HENRY");
    addClock(QStringLiteral("555"), QStringLiteral("Fábrica"), 1);
    sqliteCore().Sincroniza();
    // Sorted, so that the test does not depend on the order of the visits.
    QStringList visited = lines(QStringLiteral("Verificando: "));
    visited.sort();
    EXPECT_EQ(visited, (QStringList{QStringLiteral("Verificando: 111 - Portaria"),
                                    QStringLiteral("Verificando: 555 - Fábrica")}));
    EXPECT_EQ(m_view.messages().last(), QStringLiteral("Tudo sincronizado"));
    EXPECT_EQ(m_view.history.count(QString()), 4); // two blank lines after each clock
    EXPECT_EQ(m_view.clockWindowsAlive, 0);
}

// SQLite by itself creates a database file that is missing; here it must be a failure that names
// the file. The history is cleared after connecting, so the first failure is still there when the
// second is added.
TEST_F(Cycle, UnreachableDatabaseKeepsTheHistoryGrowing)
{
    writeIni(QStringLiteral("Protocol=sqlite\r\nDatabase=nao-existe.db\r\n"));
    core().Sincroniza();
    core().Sincroniza();
    const QStringList msgs = m_view.messages();
    ASSERT_EQ(msgs.size(), 2);
    for (const QString& m : msgs)
        EXPECT_TRUE(m.startsWith(QStringLiteral("Falha ao conectar no banco de dados. Mensagem: "))) << m.toStdString();
    EXPECT_TRUE(msgs[0].contains(QStringLiteral("nao-existe.db")));
    EXPECT_EQ(m_view.clears, 1); // only at start
}

// A settings file that is not text stops the cycle before any connection, and says why.
TEST_F(Cycle, GarbageSettingsFileStopsTheCycleAndSaysWhy)
{
    QFile f(path(QStringLiteral("SISTEMA.INI")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length is given because the first byte is zero: taken as a C string, the data would be
    // empty.
    f.write("\x00\x01 not an ini \xff\n[[[", 17);
    f.close();
    core().Sincroniza();
    ASSERT_EQ(m_view.messages().size(), 1);
    EXPECT_TRUE(m_view.messages()[0].startsWith(QStringLiteral("Falha ao conectar no banco de dados. Mensagem: ")));
    EXPECT_TRUE(m_view.messages()[0].contains(QStringLiteral("SISTEMA.INI"))) << m_view.messages()[0].toStdString();
    EXPECT_TRUE(m_view.messages()[0].contains(QStringLiteral("ciclo não executado"))) << m_view.messages()[0].toStdString();
}

TEST_F(Cycle, ServerThatNeverAnswersFailsWithinTheLoginTimeout)
{
    QTcpServer silent; // the kernel accepts the connection; nobody ever answers on it
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The connection itself succeeds, so the login is what has to give up. The bound of 60000 ms
    // below is loose on purpose: it tells a login that ends from one that hangs.
    writeIni(QStringLiteral("Protocol=mssql\r\nHostName=127.0.0.1,%1\r\nDatabase=ponto\r\nUser=sa\r\n"
                            "tempolimiteconexao=2\r\n")
                 .arg(silent.serverPort()));
    QElapsedTimer elapsed;
    elapsed.start();
    core().Sincroniza();
    EXPECT_LT(elapsed.elapsed(), 60000);
    ASSERT_EQ(m_view.messages().size(), 1);
    EXPECT_TRUE(m_view.messages()[0].startsWith(QStringLiteral("Falha ao conectar no banco de dados. Mensagem: ")));
}

TEST_F(Cycle, ErrorEscapingTheCycleIsLoggedAndTheTimerResumes)
{
    CoreUnderTest& c = sqliteCore(QStringLiteral("temposinc=0\r\n"));
    // Without the table the cycle connects but cannot list the clocks, so the error arises inside
    // it and not in the connection.
    sql(QStringLiteral("drop table tbrep"));
    c.Timer1Timer();
    const QStringList msgs = m_view.messages();
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_TRUE(msgs[0].startsWith(QStringLiteral("EXCEÇÃO: "))) << msgs[0].toStdString();
    EXPECT_TRUE(msgs[0].contains(QStringLiteral("tbrep")));
    // The failed cycle counts as run: the timer is on again and the counter is back at 0.
    EXPECT_TRUE(c.timer().isActive());
    EXPECT_EQ(c.tickCounter(), 0);
}

TEST_F(Cycle, TimerCadenceFollowsTemposinc)
{
    CoreUnderTest& c = sqliteCore(QStringLiteral("temposinc=3\r\n"));
    EXPECT_EQ(c.tickCounter(), 3); // loaded at start, so the first tick runs a cycle
    EXPECT_EQ(c.timer().interval(), 5000);
    auto cycles = [this] { return m_view.clears - 1; }; // each cycle that connects clears the history once

    c.Timer1Timer();
    EXPECT_EQ(cycles(), 1);
    EXPECT_EQ(c.timer().interval(), 60000);
    EXPECT_EQ(c.tickCounter(), 0);
    // The counter goes to 1 and then 2, below 3; the next tick brings it to 3 and a cycle runs.
    c.Timer1Timer();
    c.Timer1Timer();
    EXPECT_EQ(cycles(), 1);
    c.Timer1Timer();
    EXPECT_EQ(cycles(), 2);

    writeSqliteIni(QStringLiteral("temposinc=5\r\n")); // raised between ticks: postpones
    // Each tick reads the file before it compares. With the old value the third of these would
    // have run a cycle; with 5 it takes the fifth, made after the loop.
    for (int i = 0; i < 4; ++i)
        c.Timer1Timer();
    EXPECT_EQ(cycles(), 2);
    c.Timer1Timer();
    EXPECT_EQ(cycles(), 3);

    writeSqliteIni(QStringLiteral("temposinc=0\r\n")); // zero or less: every minute
    c.Timer1Timer();
    c.Timer1Timer();
    EXPECT_EQ(cycles(), 5);
}

TEST_F(Cycle, SettingsChangedWhileRunningTakeEffectNextCycle)
{
    CoreUnderTest& c = sqliteCore();
    c.Sincroniza();
    EXPECT_FALSE(c.settings().debug);
    EXPECT_EQ(c.settings().databaseAfd, QStringLiteral("marvessa_afd"));
    writeSqliteIni(QStringLiteral("debug=1\r\ncpfpadrao=11111111111\r\n"));
    c.Sincroniza();
    EXPECT_TRUE(c.settings().debug);
    EXPECT_EQ(c.settings().cpfPadrao, QStringLiteral("00000000191")); // read once, at start
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("log_2026-12-15.txt"))));
}

TEST_F(Cycle, StartUpReadsCpfAndCommunicationKeyDefaults)
{
    writeIni(QString());
    CoreUnderTest& c = core();
    EXPECT_EQ(c.settings().cpfPadrao, QStringLiteral("00000000191"));
    EXPECT_TRUE(c.vlCaminho.endsWith(QLatin1Char('/')));
    EXPECT_EQ(c.vlCaminho, path(QString()) + (path(QString()).endsWith('/') ? "" : "/"));
    c.Sincroniza(); // fails to connect with the defaults, but has read every key
    EXPECT_EQ(c.settings().chaveComunicacao, QStringLiteral("**PALAVRACHAVE**"));
}

// A refused text gives no value at all, so the caller can tell it from a password. Blanks are
// dropped around the text but not inside it, and the decoded bytes must be valid UTF-8.
TEST(Settings, PasswordIsBase64OfUtf8)
{
    const struct {
        const char* arquivo;
        std::optional<QString> senha; // nothing: refused
    } casos[] = {
        {"c2VuaGHDp2E=", QStringLiteral("senhaça")},
        {"  c2VuaGHDp2E=  ", QStringLiteral("senhaça")},
        {"c2VuaGE", QStringLiteral("senha")}, // padding left out
        {"", QString()},
        {"c2Vu*aGHDp2E=", std::nullopt},  // a character outside the alphabet, once skipped
        {"c2Vu aGHDp2E=", std::nullopt},  // a blank inside
        {"c2VuaGE=c2Vu", std::nullopt},   // data after the padding
        {"c2VuaGHDp2E=\xc3\xa7", std::nullopt}, // a letter outside ASCII
        {"/w==", std::nullopt},           // 0xFF: not UTF-8
        {"senha", std::nullopt},          // the password itself, not encoded
        {"c2VuaGE-", std::nullopt},       // Base64url's alphabet
    };
    for (const auto& c : casos)
        EXPECT_EQ(config::decodificaSenha(QString::fromUtf8(c.arquivo)), c.senha) << c.arquivo;
}

} // namespace
