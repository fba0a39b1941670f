// Nothing lost, nothing doubled: a collection cut anywhere, by the clock or by the death of the
// utility itself, ends after the next cycle with every NSR of the clock stored exactly once.

#include "coletafixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QThread>

#include <set>

using namespace topdata;
using namespace topdata::test;

namespace {

const QString kSerie = QStringLiteral("4004330012345");

struct Corte {
    const char* acao;      // the emulator's fault action on one record request
    const char* resultado; // what the first collection reports
};

void PrintTo(const Corte& c, std::ostream* os)
{
    *os << c.acao;
}

class ConexaoCortada : public ColetaFixture, public ::testing::WithParamInterface<Corte> {};

TEST_P(ConexaoCortada, NextCycleCompletesTheTableWithEveryNsrOnce)
{
    const Corte corte = GetParam();
    iniciaEmulador({QJsonObject{
        {"numeroSerie", kSerie},
        {"registros", 100},
        {"falhas", QJsonArray{QJsonObject{
                       {"metodo", "SolicitarRegistroNsr"}, {"acao", corte.acao}, {"depoisDe", 40}, {"vezes", 1}}}}}});
    cadastraRelogio(kSerie, kSerie);
    nucleo().Sincroniza();
    EXPECT_EQ(linhas("Falha ao coletar: "), QStringList{QStringLiteral("Falha ao coletar: ") + corte.resultado});
    EXPECT_EQ(nsrsGravados(kSerie), sequencia(1, 40));
    EXPECT_EQ(ultimoStatus(kSerie), QStringLiteral("Coleta"));

    nucleo().Sincroniza();
    EXPECT_TRUE(emOrdem(m_view.messages(), {"Último nsr coletado: 41", "Coleta realizada!"}));
    EXPECT_TRUE(linhas("Falha").isEmpty()) << m_view.messages().join('\n').toStdString();
    EXPECT_EQ(nsrsGravados(kSerie), sequencia(1, 100));
    EXPECT_EQ(nsrsMarcacao(kSerie), sequencia(1, 100));
}

INSTANTIATE_TEST_SUITE_P(Coleta, ConexaoCortada,
                         ::testing::Values(Corte{"derrubar", "Erro"}, Corte{"cortar", "Exceção"},
                                           Corte{"lixo", "Exceção"}),
                         [](const auto& info) { return std::string(info.param.acao); });

class UtilitarioMorto : public ColetaFixture {
protected:
    // Rows of the clock's AFD table, read on a connection of the test's own; -1 while there is no table.
    int linhasGravadas()
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (!q.exec("select count(*) from " + tabelaAfd(kSerie)) || !q.next())
            return -1;
        return q.value(0).toInt();
    }
};

// The real utility, killed with SIGKILL at random moments of a collection, restarted each time,
// then one more cycle: every NSR stored once and imported once. The one exception a kill can make:
// the line in hand when the process died may be imported twice, when the kill fell after its import
// had committed and before the line's note was cleared.
TEST_F(UtilitarioMorto, KilledMidCollectionLosesAndDoublesNothing)
{
    constexpr int kRegistros = 3000;
    constexpr int kMortes = 3;
    // Slow enough (1 ms per record request) to be caught in the middle.
    iniciaEmulador(
        {QJsonObject{{"numeroSerie", kSerie},
                     {"registros", kRegistros},
                     {"falhas", QJsonArray{QJsonObject{{"metodo", "SolicitarRegistroNsr"}, {"atrasoMs", 1}}}}}});
    cadastraRelogio(kSerie, kSerie);
    registraChamadasImportacao();
    // temposinc=0: the first cycle starts at the first tick, five seconds after start.
    writeIni("Protocol=sqlite\r\nDatabase=app.db\r\ndatabaseAFD=marvessa_afd\r\ntemposinc=0\r\n"
             "componente=emulador\r\ntempolimiterelogio=3000\r\n");

    // The executable beside its settings file and databases, as it is deployed.
    const QString programa = path("comunicacao-topdata");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOPDATA_BIN_DIR "/comunicacao-topdata"), programa));
    const quint32 semente = QRandomGenerator::global()->generate();
    QRandomGenerator sorteio(semente);
    SCOPED_TRACE(::testing::Message() << "seed " << semente);

    std::set<QString> emMaos; // the last line stored when a kill fell
    int alvo = 0;
    for (int morte = 0; morte < kMortes; ++morte) {
        QProcess utilitario;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        utilitario.setProcessEnvironment(env);
        utilitario.setWorkingDirectory(m_dir.path());
        utilitario.setProcessChannelMode(QProcess::MergedChannels);
        utilitario.start(programa, {});
        ASSERT_TRUE(utilitario.waitForStarted(10000)) << utilitario.errorString().toStdString();

        // Kill it once it has stored some more, at a moment left to chance.
        alvo += 100 + int(sorteio.bounded(600));
        const QDeadlineTimer prazo(180000); // generous: sanitizer builds run slowly
        int antes = -1;
        while ((antes = linhasGravadas()) < alvo) {
            ASSERT_FALSE(prazo.hasExpired()) << "no collection seen; the utility said:\n"
                                             << utilitario.readAll().toStdString();
            ASSERT_EQ(utilitario.state(), QProcess::Running) << utilitario.readAll().toStdString();
            QThread::usleep(200 + sorteio.bounded(2000));
        }
        utilitario.kill(); // SIGKILL: no chance to finish the record at hand
        ASSERT_TRUE(utilitario.waitForFinished(10000));
        EXPECT_EQ(utilitario.exitStatus(), QProcess::CrashExit);

        // What the dead process left: a run 1..M with no gap, no repetition, and short of the end;
        // every stored line imported but at most the one in hand.
        const QStringList deixados = nsrsGravados(kSerie);
        const int m = int(deixados.size());
        ASSERT_GE(m, antes);
        ASSERT_LT(m, kRegistros) << "the collection ended before it was killed; slow the emulator down";
        EXPECT_EQ(deixados, sequencia(1, m));
        const QStringList importados = chamadasPorNsr().keys();
        EXPECT_GE(importados.size(), m - 1);
        EXPECT_TRUE(importados.isEmpty() || importados.back() <= deixados.back());
        emMaos.insert(deixados.back());
        alvo = m;
    }

    nucleo().Sincroniza();
    EXPECT_TRUE(emOrdem(m_view.messages(), {"Último nsr coletado: *", "Coleta realizada!"}));
    EXPECT_TRUE(linhas("Falha").isEmpty()) << m_view.messages().join('\n').toStdString();
    EXPECT_EQ(nsrsGravados(kSerie), sequencia(1, kRegistros));
    EXPECT_EQ(nsrsMarcacao(kSerie), sequencia(1, kRegistros));

    // The import procedure received every line once; a second call only for a line in hand at a kill.
    const QMap<QString, int> chamadas = chamadasPorNsr();
    EXPECT_EQ(chamadas.keys(), sequencia(1, kRegistros));
    for (auto it = chamadas.begin(); it != chamadas.end(); ++it) {
        if (it.value() == 1)
            continue;
        EXPECT_EQ(it.value(), 2) << it.key().toStdString();
        EXPECT_TRUE(emMaos.count(it.key())) << it.key().toStdString() << " imported twice, not in hand at a kill";
    }
}

} // namespace
