// Punch record collection against a scripted clock and a recording main window.

#include "opsfixture.h"

#include <algorithm>
#include <map>

namespace topdata::test {
namespace {

using Strings = std::vector<std::string>;

// Stands in for the clock's side of a collection. A request selects an NSR and restarts its read
// count; the status and line reads then answer for the NSR requested last, so a test only fills
// `script`, runs `coleta` and checks what the host, the journal and `requested` recorded.
class Coleta : public ClockOpsTest {
protected:
    // What the clock answers for one NSR: the request's code, the statuses of successive reads
    // (the last one repeats) and the record's line.
    struct Nsr {
        // Must hold at least one status, since the read handler indexes size() - 1. In these tests
        // 0 and 1 mean not ready, 2 a record with more to follow, 3 the last record, 4 nothing
        // there, and 5 or more an NSR to pass over.
        std::vector<std::int32_t> statuses;
        QString line;
        // Kept last so that {{2}, afd(n)} leaves it at 0, an accepted request; a third value makes
        // the clock refuse.
        std::int32_t requestCode = 0;
    };

    void SetUp() override
    {
        // The NSR is noted before the code is returned, so refused requests show up in `requested`
        // too.
        rep.handle("SolicitarRegistroNsr", [this](const auto& args) {
            m_current = number(args.at(0));
            m_poll = 0;
            requested.push_back(m_current);
            return SdkValue(entry().requestCode);
        });
        rep.handle("LerStatusColeta", [this](const auto&) {
            const auto& s = entry().statuses;
            // With {0, 1, 1, 3} the fourth read gives 3 and so does any later one, because the
            // index stops at the last element.
            const std::int32_t status = s[std::min(m_poll, s.size() - 1)];
            ++m_poll;
            return SdkValue(status);
        });
        rep.handle("LerRegistroLinha", [this](const auto&) { return SdkValue(entry().line.toStdU16String()); });
    }

    // The NSR leads the line, zero-padded to nine digits, so afd(5) begins with 000000005. The
    // progress text and the error messages are checked against those digits.
    static QString afd(int nsr) { return QStringLiteral("%1315012024083001234567890").arg(nsr, 9, 10, QChar(u'0')); }
    // Both ends are included. Status 2 promises more, so a collection over these NSRs goes on to
    // to + 1, which answers as `beyond` unless the test scripts it.
    void records(int from, int to)
    {
        for (int n = from; n <= to; ++n)
            script[n] = {{2}, afd(n)};
    }
    int pollsOf(int nsr) const
    {
        // Status reads between the request for `nsr` and the next request.
        int reads = 0;
        bool inside = false;
        for (const auto& c : rep.calls()) {
            // A request for another NSR closes the window and one for `nsr` opens it again, so
            // repeated requests for the same NSR add up.
            if (c.method == "SolicitarRegistroNsr")
                inside = number(c.args.at(0)) == nsr;
            else if (inside && c.method == "LerStatusColeta")
                ++reads;
        }
        return reads;
    }

    std::map<int, Nsr> script; // NSRs not listed answer as `beyond`
    // Status 4 by default, which ends a collection successfully at the first NSR the test did not
    // script.
    Nsr beyond{{4}, {}};
    std::vector<int> requested;

private:
    Nsr& entry()
    {
        // Uses find and not operator[], which would insert an entry without statuses for an
        // unscripted NSR and hide `beyond`.
        auto it = script.find(m_current);
        return it == script.end() ? beyond : it->second;
    }
    int m_current = 0;
    std::size_t m_poll = 0;
};

TEST_F(Coleta, StartNsrZeroOrNegativeAsksForTheFirstRecord)
{
    for (int start : {0, -7}) {
        // The handler keeps appending across runs, so without this front() would still be the
        // request of the first start value.
        requested.clear();
        EXPECT_TRUE(coleta(start));
        ASSERT_FALSE(requested.empty());
        EXPECT_EQ(requested.front(), 1) << start;
    }
}

TEST_F(Coleta, ClockWithNothingNewEndsAtOnce)
{
    // The memo must start with a line, or the isEmpty check below would pass without the
    // collection having cleared anything.
    ASSERT_TRUE(top.Memo1.size() == 1);
    EXPECT_TRUE(coleta(42));
    EXPECT_EQ(top.Resultado, QString());
    EXPECT_EQ(requested, (std::vector<int>{42}));
    // One status write is expected even without a record, since it comes after the accepted
    // request and before the first status read.
    EXPECT_EQ(host.statuses, QStringList{"Coleta"});
    EXPECT_TRUE(host.stored.isEmpty());
    EXPECT_EQ(rep.count("LerResultadoColeta"), 0);
    EXPECT_EQ(rep.count("LerRegistroLinha"), 0);
    EXPECT_TRUE(top.Memo1.isEmpty());
    EXPECT_EQ(view.caption, "Aguarde..");
}

TEST_F(Coleta, StoresEveryRecordUpToTheLast)
{
    records(5, 7);
    // Status 3 marks NSR 8 as the last: its line is still stored, but NSR 9 is not requested.
    script[8] = {{3}, afd(8)};

    EXPECT_TRUE(coleta(5));
    EXPECT_EQ(top.Resultado, QString());
    EXPECT_EQ(requested, (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(host.stored, (QStringList{afd(5), afd(6), afd(7), afd(8)}));
    EXPECT_EQ(host.statuses.size(), 4);
    EXPECT_EQ(host.panelTexts.last(), "Coletando: 000000008...");
    EXPECT_TRUE(view.isWindowVisible());

    // One record, in order: request, status write, status, result, line, progress, store, events.
    const auto first = std::find(journal.begin(), journal.end(), "SolicitarRegistroNsr");
    // Keeps first + 9 inside the journal; it also fails cleanly when the request was never made
    // and `first` is end().
    ASSERT_GE(journal.end() - first, 9);
    EXPECT_EQ(Strings(first, first + 9),
              (Strings{"SolicitarRegistroNsr", "AtualizaStatus=Coleta", "LerStatusColeta", "LerResultadoColeta",
                       "LerRegistroLinha", "Panel1=Coletando: 000000005...", "ImportaAfd=" + afd(5).toStdString(),
                       "processEvents", "repaint"}));
}

TEST_F(Coleta, ProgressShowsTheNsrOfTheLine)
{
    script[5] = {{3}, afd(777)};
    EXPECT_FALSE(coleta(5));
    EXPECT_EQ(host.panelTexts, QStringList{"Coletando: 000000777..."});
    // The line of another NSR is stored, but it does not stand in for the one requested.
    EXPECT_EQ(host.stored, QStringList{afd(777)});
    EXPECT_EQ(top.Resultado, "O relógio respondeu ao pedido do NSR 5 com o registro de NSR 000000777");
    // The next NSR stays at 5, so a later collection asks again for the record that did not come.
    EXPECT_EQ(top.fimColeta().proximoNsr, 5);
}

// A record said to be ready that comes without its line is not a record the clock lacks: the
// collection stops there so that it is asked for again, unless the store sets it aside.
TEST_F(Coleta, EmptyLineIsNeitherShownNorStoredAndIsAskedForAgain)
{
    script[1] = {{2}, afd(1)};
    script[2] = {{2}, {}};
    // Reached only by the second run; the first stops at NSR 2.
    script[3] = {{3}, afd(3)};
    EXPECT_FALSE(coleta(1));
    EXPECT_EQ(top.Resultado, "O relógio não entregou a linha do registro NSR 2");
    EXPECT_EQ(host.stored, QStringList{afd(1)});
    EXPECT_EQ(host.panelTexts.size(), 1);
    EXPECT_EQ(top.fimColeta().proximoNsr, 2);
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0], std::make_pair(2, FalhaRegistro::LinhaVazia));

    // With the host setting the failure aside, NSR 2 is passed over, NSR 3 is stored as the last,
    // and the next NSR becomes 4.
    host.setAside = true;
    host.stored.clear();
    EXPECT_TRUE(coleta(1));
    EXPECT_EQ(host.stored, (QStringList{afd(1), afd(3)}));
    EXPECT_EQ(top.fimColeta().proximoNsr, 4);
}

TEST_F(Coleta, StatusFiveOrMoreMovesOnWithoutReading)
{
    script[1] = {{5}, afd(1)};
    script[2] = {{9}, afd(2)};
    script[3] = {{3}, afd(3)};
    EXPECT_TRUE(coleta(1));
    EXPECT_EQ(host.stored, QStringList{afd(3)});
    EXPECT_EQ(rep.count("LerRegistroLinha"), 1);
}

TEST_F(Coleta, PollsARecordThatIsNotReadyYet)
{
    script[1] = {{0, 1, 1, 3}, afd(1)};
    EXPECT_TRUE(coleta(1));
    EXPECT_EQ(host.stored, QStringList{afd(1)});
    // Three reads come back not ready (0, 1, 1), and each is followed by two sleeps of 10 with a
    // repaint between them, hence six.
    EXPECT_EQ(host.sleeps, (std::vector<int>{10, 10, 10, 10, 10, 10}));
    const auto firstRead = std::find(journal.begin(), journal.end(), "LerStatusColeta");
    ASSERT_GE(journal.end() - firstRead, 5);
    EXPECT_EQ(Strings(firstRead, firstRead + 5),
              (Strings{"LerStatusColeta", "sleep=10", "repaint", "sleep=10", "LerStatusColeta"}));
    EXPECT_EQ(host.eventRounds, 1) << "no events are processed while polling";
}

TEST_F(Coleta, RecordReadyOnTheLastAllowedPollIsStored)
{
    // Parentheses make kMaxSondagensColeta copies of 1; braces would make a list of just two
    // elements. The 3 added next is therefore answered by read number kMaxSondagensColeta + 1, the
    // last one allowed.
    std::vector<std::int32_t> statuses(kMaxSondagensColeta, 1);
    statuses.push_back(3);
    script[1] = {statuses, afd(1)};
    EXPECT_TRUE(coleta(1));
    EXPECT_EQ(host.stored, QStringList{afd(1)});
    EXPECT_EQ(pollsOf(1), kMaxSondagensColeta + 1);
}

TEST_F(Coleta, RecordNeverReadyStopsTheCollectionThere)
{
    records(1, 1);
    script[2] = {{1}, afd(2)};
    records(3, 3);

    EXPECT_FALSE(coleta(1));
    EXPECT_EQ(top.Resultado, "Timeout");
    EXPECT_EQ(requested, (std::vector<int>{1, 2})) << "the record must not be skipped";
    EXPECT_EQ(host.stored, QStringList{afd(1)});
    EXPECT_EQ(pollsOf(2), kMaxSondagensColeta + 1);
    // The final read is not followed by a wait, so kMaxSondagensColeta waits of two intervals each
    // add up to this. 2LL makes the product 64-bit.
    EXPECT_EQ(host.sleptMs, 2LL * kMaxSondagensColeta * kIntervaloSondagemMs);
    EXPECT_EQ(rep.count("LerRegistroLinha"), 1);
    EXPECT_TRUE(view.isWindowVisible());
}

struct FailedRequest {
    std::int32_t code;
    const char* resultado;
};

class ColetaFailedRequest : public Coleta, public ::testing::WithParamInterface<FailedRequest> {};

TEST_P(ColetaFailedRequest, FirstRequestRefused)
{
    // Status 2 and a full line are scripted on purpose: were the code ignored, the record would be
    // stored and the checks below would fail.
    script[1] = {{2}, afd(1), GetParam().code};
    EXPECT_FALSE(coleta(1));
    EXPECT_EQ(top.Resultado, GetParam().resultado);
    EXPECT_TRUE(host.stored.isEmpty());
    EXPECT_TRUE(host.statuses.isEmpty());
    EXPECT_EQ(rep.count("LerStatusColeta"), 0);
}

TEST_P(ColetaFailedRequest, LaterRequestRefusedKeepsWhatWasStored)
{
    records(1, 2);
    script[3] = {{2}, afd(3), GetParam().code};
    EXPECT_FALSE(coleta(1));
    EXPECT_EQ(top.Resultado, GetParam().resultado);
    EXPECT_EQ(host.stored, (QStringList{afd(1), afd(2)}));
    EXPECT_EQ(requested, (std::vector<int>{1, 2, 3}));
}

// Codes 1 to 4 have texts of their own; 7 and -3 stand for the rest, which fall back to "Erro"
// here.
INSTANTIATE_TEST_SUITE_P(Codes, ColetaFailedRequest,
                         ::testing::Values(FailedRequest{1, "Erro"}, FailedRequest{2, "Timeout"},
                                           FailedRequest{3, "Repouso"}, FailedRequest{4, "Aguardando"},
                                           FailedRequest{7, "Erro"}, FailedRequest{-3, "Erro"}));

TEST_F(Coleta, LineTheStoreRefusedStopsTheCollectionThere)
{
    records(1, 3);
    // Only the line of NSR 2 is refused, so NSR 1 stays stored and NSR 3 is never requested.
    host.importResult = [](const QString& linha) {
        return linha.startsWith(QStringLiteral("000000002")) ? Gravacao::Recusado : Gravacao::Gravado;
    };
    EXPECT_FALSE(coleta(1));
    EXPECT_EQ(top.Resultado, "Falha ao gravar o registro 000000002");
    EXPECT_EQ(requested, (std::vector<int>{1, 2}));
    EXPECT_EQ(host.stored, QStringList{afd(1)});
    EXPECT_TRUE(view.isWindowVisible());
}

TEST_F(Coleta, LastRecordTheStoreRefusedIsAFailure)
{
    // Status 3 alone would end the collection as a success; the refused store has to win over it.
    script[1] = {{3}, afd(1)};
    host.importResult = [](const QString&) { return Gravacao::Recusado; };
    EXPECT_FALSE(coleta(1));
    EXPECT_EQ(top.Resultado, "Falha ao gravar o registro 000000001");
}

TEST_F(Coleta, LongRunOfNsrsWithoutARecordEndsTheCollection)
{
    records(1, 1);
    // Status 5 turns unscripted NSRs into gaps to pass over, where the default 4 would end the
    // collection at once.
    beyond = {{5}, {}};
    // Empty lines set aside count as NSRs without a record too.
    host.setAside = true;
    for (int n = 3; n < 400; n += 2)
        script[n] = {{2}, {}};

    EXPECT_FALSE(coleta(1));
    EXPECT_EQ(top.Resultado, "Nenhum registro em 1000 NSRs seguidos a partir do NSR 2");
    // NSR 1 is stored, then NSRs 2 to 1001 bring no record: 1000 in a row, so 1001 requests in
    // all.
    ASSERT_EQ(requested.size(), std::size_t(1 + kMaxNsrsSemRegistro));
    EXPECT_EQ(requested.back(), 1 + kMaxNsrsSemRegistro);
    EXPECT_EQ(host.stored, QStringList{afd(1)});
}

TEST_F(Coleta, ARecordStartsTheRunAgain)
{
    beyond = {{5}, {}};
    // With a bound of 1000 this is 999: NSRs 1 to 999 are gaps, 1000 is a record, 1001 to 1999 are
    // gaps again, and 2000 answers 4. Only a count that restarts at the record gets that far.
    const int last = kMaxNsrsSemRegistro - 1; // one short of the bound, twice
    records(last + 1, last + 1);
    script[2 * last + 2] = {{4}, {}};

    EXPECT_TRUE(coleta(1));
    EXPECT_EQ(host.stored, QStringList{afd(last + 1)});
    EXPECT_EQ(requested.back(), 2 * last + 2);
}

TEST_F(Coleta, FailedStatusWriteGivesExcecaoAndKeepsStoredLines)
{
    records(1, 3);
    rep.handle("LerResultadoColeta", [this](const auto&) {
        // Set while record 1 is being read, after its own status write, so record 1 is still
        // stored and the write for record 2 is the one that throws.
        host.throwOnStatus = true; // the next status write fails
        return SdkValue(std::int32_t(0));
    });
    EXPECT_FALSE(coleta(1));
    EXPECT_EQ(top.Resultado, QString::fromUtf8("Exceção"));
    EXPECT_EQ(host.stored, QStringList{afd(1)});
}

TEST_F(Coleta, FailingLineReadGivesExcecao)
{
    records(1, 3);
    rep.throwOnCall("LerRegistroLinha", 2);
    EXPECT_FALSE(coleta(1));
    EXPECT_EQ(top.Resultado, QString::fromUtf8("Exceção"));
    EXPECT_EQ(host.stored, QStringList{afd(1)});
}

TEST_F(Coleta, WithoutAMainWindowNothingIsCollected)
{
    records(1, 3);
    // Built without the third argument, the main window. The collection has to fail before its
    // first request, or records would be read with nowhere to store them.
    TfTopData semJanela(view, rep.factory());
    EXPECT_FALSE(semJanela.ColetaNSR(kIp, kPorta, kCpf, kChave, 1, 5000));
    EXPECT_EQ(semJanela.Resultado, QString::fromUtf8("Exceção"));
    EXPECT_TRUE(requested.empty());
}

} // namespace
} // namespace topdata::test
