// Punch record collection through the emulator backend: both AFD layouts, gaps, polling, failures.

#include "backendfixture.h"

#include "emulator/checkdigits.h"
#include "emulator/clockstate.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

using namespace topdata;

namespace {

QString nsrText(int nsr)
{
    return QStringLiteral("%1").arg(nsr, 9, 10, QChar(u'0'));
}

} // namespace

TEST_F(EmulatorBackendTest, CollectsGeneratedPortaria1510Records)
{
    startEmulator(
        R"({"numeroSerie":"1510","versaoFirmware":"4.10","registros":60,"dataInicial":"2024-02-27T23:30:00"})");
    auto sdk = connectTo(QStringLiteral("1510"));
    const Collected got = collect(*sdk);
    EXPECT_EQ(got.lastCode, 0);
    ASSERT_EQ(got.lines.size(), 60);
    EXPECT_EQ(got.statuses.back(), 3);
    QDateTime previous;
    for (int i = 0; i < got.lines.size(); ++i) {
        const QString& line = got.lines.at(i);
        SCOPED_TRACE(qPrintable(line));
        ASSERT_EQ(line.size(), 34);
        EXPECT_EQ(line.left(9), nsrText(i + 1));
        EXPECT_EQ(line.at(9), u'3');
        const QDateTime when = QDateTime::fromString(line.mid(10, 12), QStringLiteral("ddMMyyyyHHmm"));
        EXPECT_TRUE(when.isValid());
        EXPECT_TRUE(!previous.isValid() || when > previous);
        previous = when;
        EXPECT_EQ(line.at(22), u'0');
        EXPECT_TRUE(isValidPis(line.mid(23, 11)));
    }
}

TEST_F(EmulatorBackendTest, CollectsGeneratedPortaria671RecordsWithTheirCrc)
{
    startEmulator(R"({"numeroSerie":"671","versaoFirmware":"5.02","registros":40})");
    auto sdk = connectTo(QStringLiteral("671"));
    const Collected got = collect(*sdk);
    ASSERT_EQ(got.lines.size(), 40);
    for (int i = 0; i < got.lines.size(); ++i) {
        const QString& line = got.lines.at(i);
        SCOPED_TRACE(qPrintable(line));
        ASSERT_EQ(line.size(), 50);
        EXPECT_EQ(line.left(9), nsrText(i + 1));
        EXPECT_EQ(line.at(9), u'3');
        EXPECT_TRUE(line.mid(10, 24).endsWith(QStringLiteral(":00-0300")));
        EXPECT_TRUE(QDateTime::fromString(line.mid(10, 19), Qt::ISODate).isValid());
        EXPECT_EQ(line.at(34), u'0');
        EXPECT_TRUE(isValidCpf(line.mid(35, 11)));
        EXPECT_EQ(line.mid(46), crc16KermitHex(line.left(46).toLatin1()));
    }
}

// A clock whose records form a whole AFD hands out every NSR-numbered record of it, of every type, as generated.
TEST_F(EmulatorBackendTest, CollectsEveryRecordTypeOfAWholeAfd)
{
    const char* clocks[] = {
        R"({"numeroSerie":"c1510","registros":90,"afdCompleto":true})",
        R"({"numeroSerie":"c671","versaoFirmware":"5.02","registros":90,"afdCompleto":true,"nsrAusentes":[40]})",
    };
    QJsonArray all;
    for (const char* clock : clocks)
        all.append(jsonObject(clock));
    startEmulator(all);
    for (const char* clockJson : clocks) {
        SCOPED_TRACE(clockJson);
        QString error;
        const auto generated = ClockState::fromJson(jsonObject(clockJson), QString(), &error);
        ASSERT_TRUE(generated) << qPrintable(error);
        QStringList expected;
        for (const auto& [nsr, linha] : generated->registros().lines())
            expected.append(linha);

        const Collected got = collect(*connectTo(generated->numeroSerie()));
        EXPECT_EQ(got.lastCode, 0);
        EXPECT_EQ(got.lines, expected);
        QSet<QChar> types;
        for (const QString& line : got.lines)
            types.insert(line.at(9));
        EXPECT_EQ(types, generated->isPortaria671() ? QSet<QChar>({u'2', u'3', u'4', u'5', u'6'})
                                                    : QSet<QChar>({u'2', u'3', u'4', u'5'}));
    }
}

TEST_F(EmulatorBackendTest, PunchesUseTheClocksEmployees)
{
    startEmulator(R"({"numeroSerie":"e","registros":4,"empregados":[
        {"nome":"ANA","pis":"12034567899"},{"nome":"SEM PIS VALIDO","pis":"123"},{"nome":"BIA","pis":"10000000008"}]})");
    const Collected got = collect(*connectTo(QStringLiteral("e")));
    ASSERT_EQ(got.lines.size(), 4);
    EXPECT_EQ(got.lines.at(0).mid(22), QStringLiteral("012034567899"));
    EXPECT_EQ(got.lines.at(1).mid(22), QStringLiteral("010000000008"));
    EXPECT_EQ(got.lines.at(2).mid(22), QStringLiteral("012034567899"));
}

TEST_F(EmulatorBackendTest, GapsAnswerFiveAndTheEndAnswersFour)
{
    startEmulator(R"({"numeroSerie":"g","registros":6,"nsrAusentes":[3,4]})");
    auto sdk = connectTo(QStringLiteral("g"));
    const Collected got = collect(*sdk);
    EXPECT_EQ(got.statuses, (std::vector<int>{2, 2, 5, 5, 2, 3}));
    EXPECT_EQ(got.nsrs, (std::vector<int>{1, 2, 5, 6}));

    ASSERT_EQ(sdk->SolicitarRegistroNsr(7), 0);
    EXPECT_EQ(sdk->LerStatusColeta(), 4);
    EXPECT_EQ(sdk->LerRegistroLinha(), u"");
    const Collected fromHere = collect(*sdk, 5);
    EXPECT_EQ(fromHere.nsrs, (std::vector<int>{5, 6}));
}

TEST_F(EmulatorBackendTest, RecordNotReadyBecomesReadyAfterPolls)
{
    startEmulator(R"({"numeroSerie":"p","registros":3,"naoProntos":[{"nsr":2,"consultas":3}]})");
    auto sdk = connectTo(QStringLiteral("p"));
    ASSERT_EQ(sdk->SolicitarRegistroNsr(2), 0);
    std::vector<int> seen;
    int status = 0;
    do {
        status = sdk->LerStatusColeta();
        seen.push_back(status);
    } while (status < 2 && seen.size() < 10);
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 2}));
    EXPECT_EQ(sdk->LerStatusColeta(), 2) << "a ready status is read again without asking";
    EXPECT_TRUE(q(sdk->LerRegistroLinha()).startsWith(nsrText(2)));
}

TEST_F(EmulatorBackendTest, FailingRecordRequestStopsTheCollection)
{
    startEmulator(
        R"({"numeroSerie":"f","registros":5,"falhas":[{"metodo":"SolicitarRegistroNsr","nsr":3,"codigo":3}]})");
    auto sdk = connectTo(QStringLiteral("f"));
    const Collected got = collect(*sdk);
    EXPECT_EQ(got.lastCode, kSdkRepouso);
    EXPECT_EQ(got.nsrs, (std::vector<int>{1, 2}));
    EXPECT_EQ(sdk->LerRegistroLinha(), u"") << "a failed request leaves nothing to read";
    EXPECT_EQ(sdk->LerStatusColeta(), 0);
}

TEST_F(EmulatorBackendTest, ConnectionDroppedAfterSomeRecordsGivesErroThenResumes)
{
    startEmulator(R"({"numeroSerie":"d","registros":8,
                   "falhas":[{"metodo":"SolicitarRegistroNsr","acao":"derrubar","depoisDe":5,"vezes":1}]})");
    auto sdk = connectTo(QStringLiteral("d"));
    const Collected first = collect(*sdk);
    EXPECT_EQ(first.lastCode, kSdkErro);
    EXPECT_EQ(first.lines.size(), 5);
    const Collected rest = collect(*sdk, 6);
    EXPECT_EQ(rest.lastCode, 0);
    EXPECT_EQ(rest.nsrs, (std::vector<int>{6, 7, 8}));
}

TEST_F(EmulatorBackendTest, ServesTheLinesOfAnAfdFile)
{
    m_emu = std::make_unique<EmulatorProcess>(
        QJsonObject{{QStringLiteral("relogios"),
                     QJsonArray{QJsonObject{{QStringLiteral("numeroSerie"), QStringLiteral("arq")},
                                            {QStringLiteral("arquivoAfd"), QStringLiteral("afd.txt")}}}}});
    const QStringList lines{
        QStringLiteral("0000000001cabecalho qualquer"), QStringLiteral("0000000073050320240807012034567899"),
        QStringLiteral("0000000083050320240811012034567899"), QStringLiteral("9999999990000000000000000000000029")};
    QFile afd(m_emu->dir() + QStringLiteral("/afd.txt"));
    ASSERT_TRUE(afd.open(QIODevice::WriteOnly));
    afd.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    afd.close();
    ASSERT_TRUE(m_emu->start()) << qPrintable(m_emu->errorString());

    const Collected got = collect(*connectTo(QStringLiteral("arq")));
    EXPECT_EQ(got.lines, lines.mid(1, 2));
    EXPECT_EQ(got.statuses, (std::vector<int>{5, 5, 5, 5, 5, 5, 2, 3}));
}

TEST_F(EmulatorBackendTest, NewPunchesArriveWhileTheEmulatorRuns)
{
    startEmulator(R"({"numeroSerie":"n","registros":2,"novosRegistrosPorMinuto":6000})");
    auto sdk = connectTo(QStringLiteral("n"));
    const QDeadlineTimer deadline(10000);
    int highest = 0;
    while (highest < 5 && !deadline.hasExpired()) {
        const Collected got = collect(*sdk, highest + 1);
        ASSERT_EQ(got.lastCode, 0);
        if (!got.nsrs.empty())
            highest = got.nsrs.back();
        QThread::msleep(20);
    }
    EXPECT_GE(highest, 5);
}
