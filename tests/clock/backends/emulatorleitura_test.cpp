// Records read ahead by the emulator backend: a collection sees exactly what it sees one record at a time,
// with gaps, records not ready and faults; held records serve only the next request of an unbroken collection.

#include "backendfixture.h"

#include <QRegularExpression>
#include <QThread>

using namespace topdata;

namespace {

// Where two traces part: empty when they are the same.
std::string firstDifference(const QStringList& got, const QStringList& expected)
{
    for (qsizetype i = 0; i < std::max(got.size(), expected.size()); ++i) {
        if (got.value(i, QStringLiteral("(end)")) != expected.value(i, QStringLiteral("(end)")))
            return QStringLiteral("at %1 of %2: \"%3\", expected \"%4\"")
                .arg(i)
                .arg(expected.size())
                .arg(got.value(i, QStringLiteral("(end)")), expected.value(i, QStringLiteral("(end)")))
                .toStdString();
    }
    return {};
}

// NSRs of the record requests that reached the clock, from its --verbose log.
std::vector<int> requestedNsrs(const QString& log)
{
    static const QRegularExpression kRequest(QStringLiteral(R"re("nsr":(\d+),"op":"SolicitarRegistroNsr")re"));
    std::vector<int> out;
    for (auto it = kRequest.globalMatch(log); it.hasNext();)
        out.push_back(it.next().captured(1).toInt());
    return out;
}

class LeituraAntecipada : public EmulatorBackendTest {
protected:
    // Everything a collection saw, resumed after each failure as the next cycle resumes it.
    static QStringList collectAll(InnerRepPlusInterface& sdk)
    {
        QStringList seen;
        int from = 1;
        for (int pass = 0; pass < 5; ++pass) {
            const Collected got = collect(sdk, from);
            for (int status : got.statuses)
                seen.append(QStringLiteral("status %1").arg(status));
            for (std::size_t i = 0; i < got.nsrs.size(); ++i)
                seen.append(QStringLiteral("%1 %2").arg(got.nsrs[i]).arg(got.lines.at(qsizetype(i))));
            seen.append(QStringLiteral("code %1").arg(got.lastCode));
            if (got.lastCode == 0)
                break;
            if (!got.nsrs.empty())
                from = got.nsrs.back() + 1;
        }
        return seen;
    }

    // The collection of a clock by a backend asking for `leitura` records ahead.
    QStringList run(const char* clockJson, const QStringList& emulatorArgs, int leitura)
    {
        startEmulator(QJsonArray{jsonObject(clockJson)}, emulatorArgs);
        auto sdk = connectTo(m_emu->ports().firstKey(), nullptr, 5000, QStringLiteral("52998224725"),
                             QStringLiteral("CHAVE"), leitura);
        return collectAll(*sdk);
    }

    // The NSRs of the record requests that reached the clock in a collection. Small clocks only: the log of
    // --verbose goes through a pipe that nobody reads while the collection runs.
    std::vector<int> requestsOf(const char* clockJson, int leitura)
    {
        startEmulator(QJsonArray{jsonObject(clockJson)}, {QStringLiteral("--verbose")});
        auto sdk = connectTo(m_emu->ports().firstKey(), nullptr, 5000, QStringLiteral("52998224725"),
                             QStringLiteral("CHAVE"), leitura);
        const Collected got = collect(*sdk);
        EXPECT_EQ(got.nsrs.size(), 100u);
        m_emu->stop();
        return requestedNsrs(m_emu->errorOutput());
    }
};

TEST_F(LeituraAntecipada, CollectionSeesTheSameLinesAndStatusesAsOneRecordAtATime)
{
    const char* clocks[] = {
        R"({"numeroSerie":"plain","registros":1000})",
        R"({"numeroSerie":"671","versaoFirmware":"5.02","registros":300})",
        R"({"numeroSerie":"gaps","registros":700,"nsrAusentes":[10,11,300,699],
            "naoProntos":[{"nsr":5,"consultas":2},{"nsr":600,"consultas":1},{"nsr":700,"consultas":3}]})",
        R"({"numeroSerie":"drop","registros":600,
            "falhas":[{"metodo":"SolicitarRegistroNsr","acao":"derrubar","depoisDe":300,"vezes":1}]})",
        R"({"numeroSerie":"code","registros":400,
            "falhas":[{"metodo":"SolicitarRegistroNsr","nsr":200,"codigo":3,"vezes":1}]})",
        R"({"numeroSerie":"any","registros":400,"falhas":[{"codigo":2,"depoisDe":150,"vezes":1}]})",
        R"({"numeroSerie":"swap","registros":400,"falhas":[
            {"metodo":"SolicitarRegistroNsr","nsr":150,"linhaDoNsr":20},{"nsr":399,"linhaDoNsr":9999}]})",
        R"({"numeroSerie":"never","registros":500,"naoProntos":[{"nsr":120},{"nsr":321,"consultas":-1}]})",
        R"({"numeroSerie":"whole","versaoFirmware":"5.02","registros":400,"afdCompleto":true,"nsrAusentes":[50],
            "naoProntos":[{"nsr":200}]})",
    };
    for (const char* clock : clocks) {
        SCOPED_TRACE(clock);
        const QStringList expected = run(clock, {QStringLiteral("--sem-leitura-antecipada")}, 256);
        ASSERT_GT(expected.size(), 300);
        EXPECT_EQ(firstDifference(run(clock, {}, 0), expected), "") << "a client that asks for no read-ahead";
        EXPECT_EQ(firstDifference(run(clock, {}, 256), expected), "");
        EXPECT_EQ(firstDifference(run(clock, {}, 7), expected), "");
    }
}

TEST_F(LeituraAntecipada, SavesRoundTripsOnlyWhereNoFaultRuleCanReachARecordRequest)
{
    std::vector<int> oneByOne;
    for (int n = 1; n <= 100; ++n)
        oneByOne.push_back(n);
    const std::vector<int> batches{1, 18, 35, 52, 69, 86}; // 16 held after each request
    EXPECT_EQ(requestsOf(R"({"numeroSerie":"a","registros":100})", 16), batches);
    EXPECT_EQ(requestsOf(R"({"numeroSerie":"a","registros":100,
                            "falhas":[{"metodo":"SolicitarInformacoesRep","codigo":1}]})",
                         16),
              batches);
    EXPECT_EQ(requestsOf(R"({"numeroSerie":"a","registros":100})", 0), oneByOne);
    EXPECT_EQ(requestsOf(R"({"numeroSerie":"a","registros":100,
                            "falhas":[{"metodo":"SolicitarRegistroNsr","nsr":900,"codigo":1}]})",
                         16),
              oneByOne);
    EXPECT_EQ(requestsOf(R"({"numeroSerie":"a","registros":100,"falhas":[{"atrasoMs":1,"depoisDe":5000}]})", 16),
              oneByOne);
}

TEST_F(LeituraAntecipada, HeldRecordsServeOnlyTheNextNsrOfAnUnbrokenCollection)
{
    startEmulator(QJsonArray{jsonObject(R"({"numeroSerie":"h","registros":600})")}, {QStringLiteral("--verbose")});
    auto sdk = connectTo(QStringLiteral("h"));
    const auto ask = [&](int nsr) {
        SCOPED_TRACE(nsr);
        ASSERT_EQ(sdk->SolicitarRegistroNsr(nsr), 0);
        EXPECT_EQ(sdk->LerStatusColeta(), 2);
        EXPECT_EQ(sdk->LerResultadoColeta(), 0);
        EXPECT_TRUE(q(sdk->LerRegistroLinha()).startsWith(QStringLiteral("%1").arg(nsr, 9, 10, QChar(u'0'))));
    };
    ask(1);  // asks the clock, holds 2..257
    ask(2);  // held
    ask(3);  // held
    ask(10); // held, but not next: asks the clock, holds 11..266
    ask(5);  // behind: asks the clock, holds 6..261
    ask(6);  // held
    ASSERT_EQ(sdk->SolicitarInformacoesRep(), 0);
    ask(7); // another request came between: asks the clock
    ask(8); // held
    sdk->LerNumSerieRep();
    ask(9); // any other call drops them too
    ASSERT_EQ(sdk->DefinirParametrosComunicacao(u"52998224725", u(EmulatorProcess::host()), u"CHAVE", 0), 0);
    ask(10); // a new connection: asks the clock
    ask(11);
    m_emu->stop();
    EXPECT_EQ(requestedNsrs(m_emu->errorOutput()), (std::vector<int>{1, 10, 5, 7, 9, 10}));
}

TEST_F(LeituraAntecipada, HeldLastRecordEndsTheCycleAndTheNextCycleFindsNewPunches)
{
    startEmulator(R"({"numeroSerie":"n","registros":300,"novosRegistrosPorMinuto":60000})");
    auto sdk = connectTo(QStringLiteral("n"));
    int from = 1;
    std::vector<int> nsrs;
    for (int cycle = 0; cycle < 50 && from <= 600; ++cycle) {
        const Collected got = collect(*sdk, from);
        ASSERT_EQ(got.lastCode, 0);
        for (std::size_t i = 0; i < got.nsrs.size(); ++i) {
            EXPECT_TRUE(
                got.lines.at(qsizetype(i)).startsWith(QStringLiteral("%1").arg(got.nsrs[i], 9, 10, QChar(u'0'))));
            nsrs.push_back(got.nsrs[i]);
        }
        if (!got.nsrs.empty())
            from = got.nsrs.back() + 1;
        QThread::msleep(20);
    }
    ASSERT_GT(nsrs.size(), 300u) << "new punches were collected";
    for (std::size_t i = 0; i < nsrs.size(); ++i)
        ASSERT_EQ(nsrs[i], int(i) + 1) << "every NSR once, in order";
}

} // namespace
