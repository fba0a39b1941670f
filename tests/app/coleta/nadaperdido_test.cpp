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
    startEmulator({QJsonObject{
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

// Clocks of the deployment and how many the utility works on at once.
struct Frota {
    const char* nome;
    int relogios;
    int paralelismo;
};

void PrintTo(const Frota& f, std::ostream* os)
{
    *os << f.nome;
}

QString serie(int i)
{
    return i == 0 ? kSerie : kSerie + QString::number(i);
}

class UtilitarioMorto : public ColetaFixture, public ::testing::WithParamInterface<Frota> {
protected:
    // Rows of a clock's AFD table, read on a connection of the test's own; -1 while there is no table.
    int linhasGravadas(const QString& idrep)
    {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (!q.exec("select count(*) from " + tabelaAfd(idrep)) || !q.next())
            return -1;
        return q.value(0).toInt();
    }
    int linhasGravadas()
    {
        int total = 0;
        for (int i = 0; i < GetParam().relogios; ++i)
            total += std::max(0, linhasGravadas(serie(i)));
        return total;
    }
};

// The real utility, killed with SIGKILL at random moments of a collection, restarted each time,
// then one more cycle: every NSR stored once and imported once, even the line in hand when the process
// died (its call and the end of its "import pending" note commit together; stored and not yet called,
// it is called by the next pass). With clocks worked on side by side, each clock has its own line in hand.
TEST_P(UtilitarioMorto, KilledMidCollectionLosesAndDoublesNothing)
{
    const Frota frota = GetParam();
    const int kRegistros = 3000 / frota.relogios;
    constexpr int kMortes = 3;
    // Slow enough (1 ms per record request) to be caught in the middle.
    QJsonArray relogios;
    for (int i = 0; i < frota.relogios; ++i)
        relogios.append(
            QJsonObject{{"numeroSerie", serie(i)},
                        {"registros", kRegistros},
                        {"falhas", QJsonArray{QJsonObject{{"metodo", "SolicitarRegistroNsr"}, {"atrasoMs", 1}}}}});
    startEmulator(relogios);
    for (int i = 0; i < frota.relogios; ++i)
        cadastraRelogio(serie(i), serie(i));
    registraChamadasImportacao();
    // temposinc=0: the first cycle starts at the first tick, five seconds after start.
    const QString ini =
        QStringLiteral("temposinc=0\r\ncomponente=emulador\r\ntempolimiterelogio=3000\r\nparalelismo=%1\r\n")
            .arg(frota.paralelismo);
    writeSqliteIni(ini);

    // The executable beside its settings file and databases, as it is deployed.
    const QString programa = path("comunicacao-topdata");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOPDATA_BIN_DIR "/comunicacao-topdata"), programa));
    const quint32 semente = QRandomGenerator::global()->generate();
    QRandomGenerator sorteio(semente);
    SCOPED_TRACE(::testing::Message() << "seed " << semente);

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
        utilitario.kill(); // SIGKILL: no chance to finish the records at hand
        ASSERT_TRUE(utilitario.waitForFinished(10000));
        EXPECT_EQ(utilitario.exitStatus(), QProcess::CrashExit);

        // What the dead process left, clock by clock: a run 1..M with no gap, no repetition; every
        // stored line imported but at most the one in hand, which is noted pending; and at most the line
        // after M imported and not stored (the kill fell between the commits of the application's file and
        // the AFD file), its call marked in the application's file.
        int total = 0;
        for (int i = 0; i < frota.relogios; ++i) {
            SCOPED_TRACE(serie(i).toStdString());
            const QStringList deixados = nsrsGravados(serie(i));
            const int m = int(deixados.size());
            total += m;
            EXPECT_EQ(deixados, sequencia(1, m));
            const QStringList importados = chamadasPorNsr(serie(i)).keys();
            QStringList chamadasSemLinha;
            if (!onPostgres()) // one database there: the line and its call commit as one
                for (QSqlQuery q =
                         sql("select nsr from tbcoletachamada c where idrep = '" + serie(i) +
                             "' and not exists (select 1 from " + tabelaAfd(serie(i)) + " a where a.nsr = c.nsr)");
                     q.next();)
                    chamadasSemLinha << q.value(0).toString();
            EXPECT_TRUE(chamadasSemLinha.isEmpty() || chamadasSemLinha == sequencia(m + 1, m + 1))
                << chamadasSemLinha.join(',').toStdString();
            EXPECT_GE(importados.size(), m - 1);
            EXPECT_TRUE(importados.isEmpty() || importados.back() <= sequencia(m + 1, m + 1).front());
            EXPECT_EQ(importados.size() +
                          scalar("select count(*) from marvessa_afd.tbcoletaimportacao where idrep = '" + serie(i) +
                                 "' and situacao = 'P'")
                              .toInt(),
                      m + chamadasSemLinha.size());
        }
        ASSERT_GE(total, antes);
        ASSERT_LT(total, kRegistros * frota.relogios)
            << "the collection ended before it was killed; slow the emulator down";
        alvo = total;
    }

    CoreUnderTest& nucleoFinal = nucleo();
    writeSqliteIni(ini); // the last cycle works on the clocks as the killed ones did
    nucleoFinal.Sincroniza();
    EXPECT_TRUE(linhas("Falha").isEmpty()) << m_view.messages().join('\n').toStdString();
    EXPECT_EQ(linhas("Coleta realizada!").size(), frota.relogios) << m_view.messages().join('\n').toStdString();
    for (int i = 0; i < frota.relogios; ++i) {
        const QString idrep = serie(i);
        SCOPED_TRACE(idrep.toStdString());
        EXPECT_EQ(nsrsGravados(idrep), sequencia(1, kRegistros));
        EXPECT_EQ(nsrsMarcacao(idrep), sequencia(1, kRegistros));

        // The import procedure received every line once, the ones in hand at a kill too.
        const QMap<QString, int> chamadas = chamadasPorNsr(idrep);
        EXPECT_EQ(chamadas.keys(), sequencia(1, kRegistros));
        for (auto it = chamadas.begin(); it != chamadas.end(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Coleta, UtilitarioMorto,
                         ::testing::Values(Frota{"umRelogio", 1, 1}, Frota{"tresLadoALado", 3, 3}),
                         [](const auto& info) { return std::string(info.param.nome); });

} // namespace
