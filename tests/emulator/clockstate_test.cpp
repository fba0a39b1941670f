// The emulated clock driven in-process: configuration checks, fault rules and request handlers.

#include "emulator/clockstate.h"
#include "emulator/faults.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace topdata;

namespace {

// Text that does not parse becomes an empty object rather than an error, so a typo in a test's
// JSON shows up as a clock without numeroSerie.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Returns null when the configuration is refused, so callers that need a clock assert on the
// pointer first. The reason is always collected locally and copied out only for callers that pass
// error.
std::unique_ptr<ClockState> makeClock(const char* text, QString* error = nullptr)
{
    QString why;
    auto clock = ClockState::fromJson(json(text), QString(), &why);
    if (error)
        *error = why;
    return clock;
}

} // namespace

TEST(FaultPlan, SkipsThenAppliesForACount)
{
    FaultPlan plan;
    QString error;
    ASSERT_TRUE(plan.parse(
        QJsonDocument::fromJson(R"([{"metodo":"SolicitarRegistroNsr","codigo":1,"depoisDe":2,"vezes":2}])").array(),
        &error))
        << qPrintable(error);
    // Optional values keep "no rule applied" apart from a code of 0.
    std::vector<std::optional<int>> codes;
    for (int i = 0; i < 6; ++i)
        codes.push_back(plan.decide(QStringLiteral("SolicitarRegistroNsr"), i + 1).code);
    // The rule lets two matching calls pass (depoisDe), applies to the next two (vezes) and is
    // then spent. The counts follow calls to decide, not NSR values, so each call uses up part of
    // the plan and repeating one would shift the result.
    EXPECT_EQ(codes, (std::vector<std::optional<int>>{std::nullopt, std::nullopt, 1, 1, std::nullopt, std::nullopt}));
    EXPECT_FALSE(plan.decide(QStringLiteral("SolicitarInformacoesRep"), std::nullopt).code);
}

TEST(FaultPlan, NsrFilterDelaysAddUpAndFirstDecisionWins)
{
    FaultPlan plan;
    QString error;
    ASSERT_TRUE(plan.parse(QJsonDocument::fromJson(R"([
        {"atrasoMs": 100},
        {"metodo":"SolicitarRegistroNsr","nsr":7,"acao":"cortar","atrasoMs":50},
        {"metodo":"SolicitarRegistroNsr","codigo":3}
    ])")
                               .array(),
                           &error))
        << qPrintable(error);
    // Every matching rule adds its delay, 100 + 50 = 150, but only the first one with an outcome
    // sets it. The cut comes before the rule with code 3, so the code stays empty.
    const FaultDecision seven = plan.decide(QStringLiteral("SolicitarRegistroNsr"), 7);
    EXPECT_EQ(seven.delayMs, 150);
    EXPECT_EQ(seven.action, FaultAction::Cortar);
    EXPECT_FALSE(seven.code);
    // NSR 8 misses the second rule's filter, so only the first delay counts and the third rule is
    // now the first with an outcome.
    const FaultDecision eight = plan.decide(QStringLiteral("SolicitarRegistroNsr"), 8);
    EXPECT_EQ(eight.delayMs, 100);
    EXPECT_EQ(eight.code, 3);
    // A rule without metodo matches any method, including requests that carry no NSR.
    EXPECT_EQ(plan.decide(QStringLiteral("EnviarEmpregador"), std::nullopt).delayMs, 100);
}

TEST(FaultPlan, RejectsMalformedRules)
{
    const char* bad[] = {
        R"([{"metodo":"X"}])",                 // nothing to do
        R"([{"codigo":1,"acao":"lixo"}])",     // both
        R"([{"acao":"explodir"}])",            // unknown action
        R"([{"codigo":-1}])",                  // negative code
        R"([{"codigo":1,"vezes":1.5}])",       // not an integer
        R"([{"codigo":1,"quando":"sempre"}])", // unknown key
        R"([3])",                              // not an object
    };
    for (const char* rules : bad) {
        FaultPlan plan;
        QString error;
        EXPECT_FALSE(plan.parse(QJsonDocument::fromJson(rules).array(), &error)) << rules;
        // The message must name the rule by its index in the array, so that a user with a long
        // list can find the bad one.
        EXPECT_TRUE(error.startsWith(QStringLiteral("falhas[0]: "))) << qPrintable(error);
    }
}

TEST(ClockConfig, RejectsBadClocksWithTheReason)
{
    struct Case {
        const char* json;
        const char* fragment;
    };
    // Each row is meant to have one defect, and the fragment names the key or reason expected in
    // the message. The range rows matter because converting a double that does not fit an int is
    // undefined behaviour in C++: 1e10 has to be refused while it is still a double, not after the
    // conversion.
    const Case cases[] = {
        {R"({})", "numeroSerie"},
        {R"({"numeroSerie":"1","registro":5})", "chave desconhecida \"registro\""},
        {R"({"numeroSerie":"1","porta":"3000"})", "\"porta\""},
        {R"({"numeroSerie":"1","porta":70000})", "\"porta\""},
        {R"({"numeroSerie":"1","configuracoes":{"Senha":"1"}})", "\"Senha\""},
        {R"({"numeroSerie":"1","configuracoes":{"SenhaBiometria":1}})", "\"SenhaBiometria\""},
        {R"({"numeroSerie":"1","conexao":"talvez"})", "\"conexao\""},
        {R"({"numeroSerie":"1","layout":"2000"})", "\"layout\""},
        {R"({"numeroSerie":"1","registros":3,"linhasAfd":[]})", "use só um"},
        {R"({"numeroSerie":"1","arquivoAfd":"/nao/existe.txt"})", "/nao/existe.txt"},
        {R"({"numeroSerie":"1","empregados":[{"nome":"A"}]})", "empregados[0]: \"pis\""},
        {R"({"numeroSerie":"1","empregados":[{"pis":"1"},{"pis":"1"}]})", "repetido"},
        {R"({"numeroSerie":"1","empregados":[{"pis":"1","digitais":["a","b","c"]}]})", "dois"},
        {R"({"numeroSerie":"1","naoProntos":[{"consultas":2}]})", "naoProntos[0]: \"nsr\""},
        {R"({"numeroSerie":"1","dataInicial":"ontem"})", "dataInicial"},
        {R"({"numeroSerie":"1","falhas":[{"metodo":"X"}]})", "falhas[0]"},
        {R"({"numeroSerie":"1","empregador":{"nome":"X"}})", "empregador: chave desconhecida"},
        {R"({"numeroSerie":"1","afdCompleto":true})", "\"afdCompleto\" só vale com \"registros\""},
        {R"({"numeroSerie":"1","registros":3,"afdCompleto":1})", "\"afdCompleto\""},
        {R"({"numeroSerie":"1","naoProntos":[{"nsr":1,"consultas":-2}]})", "\"consultas\""},
        {R"({"numeroSerie":"1","falhas":[{"linhaDoNsr":2,"codigo":1}]})", "use só um"},
        {R"({"numeroSerie":"1","falhas":[{"metodo":"SolicitarInformacoesRep","linhaDoNsr":2}]})", "\"linhaDoNsr\""},
        {R"({"numeroSerie":"1","falhas":[{"linhaDoNsr":0}]})", "\"linhaDoNsr\""},
        // Numbers out of their key's range, or not whole, never reach an int.
        {R"({"numeroSerie":"1","porta":1e10})", "\"porta\" deve ser um número inteiro entre 0 e 65535"},
        {R"({"numeroSerie":"1","porta":-1e300})", "\"porta\""},
        {R"({"numeroSerie":"1","registros":1e10})", "\"registros\" deve ser um número inteiro entre 0 e 2147483647"},
        {R"({"numeroSerie":"1","registros":2.5})", "\"registros\""},
        {R"({"numeroSerie":"1","registros":3,"intervaloMinutos":1e300})", "\"intervaloMinutos\""},
        {R"({"numeroSerie":"1","registros":3,"nsrAusentes":[3e9]})", "\"nsrAusentes\""},
        {R"({"numeroSerie":"1","naoProntos":[{"nsr":1e12}]})", "naoProntos[0]: \"nsr\""},
        {R"({"numeroSerie":"1","novosRegistrosPorMinuto":1e300})", "\"novosRegistrosPorMinuto\""},
        {R"({"numeroSerie":"1","falhas":[{"codigo":1,"vezes":1e10}]})", "falhas[0]: \"vezes\""},
        {R"({"numeroSerie":"1","falhas":[{"codigo":5e9}]})", "falhas[0]: \"codigo\""},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(makeClock(c.json, &error)) << c.json;
        // Checking for refusal alone is not enough: a row with broken JSON would also be refused,
        // for its missing numeroSerie. The fragments contain accented letters, hence fromUtf8.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.fragment))) << c.json << " -> " << qPrintable(error);
    }
}

TEST(ClockConfig, AfdLinesKeepTheirNsrAndSkipHeaderAndTrailer)
{
    // The header's first nine characters are zeros and the trailer's are nines. If the trailer
    // were stored as a record, 999999999 would become the highest NSR and record 7 would answer 2
    // instead of 3. The carriage return on record 5 must be gone from the stored line, and the
    // empty line must not count.
    auto clock = makeClock(R"({"numeroSerie":"9","linhasAfd":[
        "0000000001...cabecalho",
        "0000000053050320240807012034567899\r",
        "",
        "0000000073050320240809012034567899",
        "9999999999000000002"]})");
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->registros().size(), 2);
    EXPECT_EQ(clock->registros().lookup(5).linha, QStringLiteral("0000000053050320240807012034567899"));
    // The lines jump from 5 to 7, and 6 stays a gap: records keep the NSR written in their line
    // and are not renumbered.
    EXPECT_EQ(clock->registros().lookup(6).status, 5);
    EXPECT_EQ(clock->registros().lookup(7).status, 3);
}

TEST(ClockState, RequestsNeedAnAcceptedSession)
{
    // The refused CPF is written with punctuation here but sent as bare digits below, so the two
    // must be compared by their digits.
    auto clock = makeClock(R"({"numeroSerie":"9","cpfsRecusados":["123.456.789-09"],"chaveComunicacao":"K"})");
    ASSERT_TRUE(clock);
    // Acceptance is kept in the session passed to each call, so the whole test has to use this one
    // object.
    Session session;
    const QJsonObject info{{QStringLiteral("op"), QStringLiteral("SolicitarInformacoesRep")}};
    EXPECT_EQ(clock->handle(info, session).body.value(QStringLiteral("code")).toInt(), 1);

    const auto hello = [&](const char* cpf, const char* key) {
        return clock
            ->handle(QJsonObject{{QStringLiteral("op"), QStringLiteral("DefinirParametrosComunicacao")},
                                 {QStringLiteral("cpf"), QString::fromLatin1(cpf)},
                                 {QStringLiteral("chave"), QString::fromLatin1(key)}},
                     session)
            .body.value(QStringLiteral("code"))
            .toInt();
    };
    // The key is right here, so the answer 6 can only come from the refused CPF.
    EXPECT_EQ(hello("12345678909", "K"), 6);
    EXPECT_EQ(hello("52998224725", "k"), 1); // the key is compared exactly
    // A refused greeting must leave the session closed; without this check, any greeting at all
    // could open it unnoticed.
    EXPECT_EQ(clock->handle(info, session).body.value(QStringLiteral("code")).toInt(), 1);
    EXPECT_EQ(hello("52998224725", "K"), 0);
    EXPECT_EQ(clock->handle(info, session).body.value(QStringLiteral("code")).toInt(), 0);
}

TEST(ClockState, NewPunchesFollowTheHighestNsrInTheClocksLayout)
{
    for (const char* firmware : {"4.10", "5.02"}) {
        // The temporary byte array lives until the end of the full expression, so the pointer from
        // constData stays valid while makeClock reads it. Storing that pointer in a variable first
        // would leave it dangling.
        auto clock = makeClock(QStringLiteral(R"({"numeroSerie":"9","registros":3,"versaoFirmware":"%1"})")
                                   .arg(QLatin1String(firmware))
                                   .toUtf8()
                                   .constData());
        ASSERT_TRUE(clock);
        clock->addPunch(QDateTime(QDate(2025, 1, 2), QTime(9, 30)));
        // Three generated records take NSRs 1 to 3, so the new punch must be 4 and, being the
        // highest, answer with status 3. Its line has 34 characters in the older layout and 50 in
        // the one that ends with a CRC.
        const AfdLookup last = clock->registros().lookup(4);
        EXPECT_EQ(last.status, 3);
        EXPECT_TRUE(last.linha.startsWith(QStringLiteral("000000004"))) << qPrintable(last.linha);
        EXPECT_EQ(last.linha.size(), clock->isPortaria671() ? 50 : 34);
        EXPECT_EQ(clock->isPortaria671(), QLatin1String(firmware) == QLatin1String("5.02"));
    }
}

namespace {

// The NSRs and statuses an answer to SolicitarRegistroNsr carries after the record asked for.
struct Following {
    // Stays -1 when the answer has no code, so a missing code cannot pass for success, which is 0.
    int code = -1;
    std::vector<int> nsrs;
    std::vector<int> statuses;
    bool linesMatch = true; // every line begins with its own NSR
};

// Opens a fresh session on each call but works on the caller's clock, so changes to the clock,
// such as not-ready countdowns, carry over from one call to the next.
Following recordRequest(ClockState& clock, int nsr, QJsonValue leitura = 10)
{
    Session session;
    // The answer is not checked here: if the greeting were refused, the record request below would
    // come back with code 1.
    clock.handle(QJsonObject{{QStringLiteral("op"), QStringLiteral("DefinirParametrosComunicacao")}}, session);
    QJsonObject request{{QStringLiteral("op"), QStringLiteral("SolicitarRegistroNsr")}, {QStringLiteral("nsr"), nsr}};
    if (!leitura.isUndefined())
        request.insert(QStringLiteral("leitura"), leitura);
    const QJsonObject body = clock.handle(request, session).body;
    Following out;
    out.code = body.value(QStringLiteral("code")).toInt(-1);
    // A missing "seguintes" reads as an empty array, so tests cannot tell it from one that is
    // present but empty.
    for (const QJsonValue& v : body.value(QStringLiteral("seguintes")).toArray()) {
        const QJsonObject record = v.toObject();
        const int n = record.value(QStringLiteral("nsr")).toInt();
        out.nsrs.push_back(n);
        out.statuses.push_back(record.value(QStringLiteral("status")).toInt());
        // The NSR is padded to nine digits, so record 4 must start with 000000004. One mismatch
        // keeps the flag false for the rest of the loop.
        out.linesMatch = out.linesMatch && record.value(QStringLiteral("linha"))
                                               .toString()
                                               .startsWith(QStringLiteral("%1").arg(n, 9, 10, QChar(u'0')));
    }
    return out;
}

} // namespace

TEST(ClockState, ReadAheadCarriesOnlyRecordsTheClockWouldHandOutPlainly)
{
    struct Case {
        const char* clock;
        int nsr;
        int leitura;
        std::vector<int> nsrs;
        std::vector<int> statuses;
    };
    // leitura counts the records after the one asked for: NSR 1 with 3 brings 2, 3 and 4. The run
    // ends at the first gap or not-ready record instead of jumping over it, so with 4 absent the
    // client gets 2 and 3 but not 5. A record sent ahead is one the client need not request, and a
    // fault rule could then never act on it; that is why such rules turn read-ahead off
    // completely.
    const Case cases[] = {
        {R"({"numeroSerie":"1","registros":6})", 1, 3, {2, 3, 4}, {2, 2, 2}},
        {R"({"numeroSerie":"1","registros":6})", 3, 10, {4, 5, 6}, {2, 2, 3}},
        {R"({"numeroSerie":"1","registros":6})", 6, 10, {}, {}}, // the last record: nothing follows
        {R"({"numeroSerie":"1","registros":6})", 2, 0, {}, {}},  // not asked for
        {R"({"numeroSerie":"1","registros":6,"nsrAusentes":[4]})", 1, 10, {2, 3}, {2, 2}},
        {R"({"numeroSerie":"1","registros":6,"nsrAusentes":[2]})", 1, 10, {}, {}},
        {R"({"numeroSerie":"1","registros":6,"naoProntos":[{"nsr":4,"consultas":1}]})", 1, 10, {2, 3}, {2, 2}},
        {R"({"numeroSerie":"1","registros":6,"naoProntos":[{"nsr":1,"consultas":1}]})", 1, 10, {}, {}},
        {R"({"numeroSerie":"1","registros":6,"falhas":[{"metodo":"SolicitarInformacoesRep","codigo":1}]})",
         4,
         10,
         {5, 6},
         {2, 3}},
        // Any rule that can reach a record request, whatever its NSR or counters, stops all read-ahead.
        {R"({"numeroSerie":"1","registros":6,"falhas":[{"metodo":"SolicitarRegistroNsr","nsr":900,"codigo":1}]})",
         1,
         10,
         {},
         {}},
        {R"({"numeroSerie":"1","registros":6,"falhas":[{"metodo":"SolicitarRegistroNsr","acao":"derrubar",
            "depoisDe":3,"vezes":1}]})",
         1,
         10,
         {},
         {}},
        {R"({"numeroSerie":"1","registros":6,"falhas":[{"metodo":"LerStatusColeta","codigo":2}]})", 1, 10, {}, {}},
        {R"({"numeroSerie":"1","registros":6,"falhas":[{"atrasoMs":1,"vezes":0}]})", 1, 10, {}, {}},
        // A record that is never ready ends the read-ahead before it, as one not ready for a while does.
        {R"({"numeroSerie":"1","registros":6,"naoProntos":[{"nsr":4}]})", 1, 10, {2, 3}, {2, 2}},
        {R"({"numeroSerie":"1","registros":6,"naoProntos":[{"nsr":4,"consultas":-1}]})", 2, 10, {3}, {2}},
        {R"({"numeroSerie":"1","registros":6,"naoProntos":[{"nsr":4,"consultas":0}]})",
         1,
         10,
         {2, 3, 4, 5, 6},
         {2, 2, 2, 2, 3}},
        {R"({"numeroSerie":"1","registros":6,"falhas":[{"metodo":"SolicitarRegistroNsr","nsr":5,"linhaDoNsr":1}]})",
         1,
         10,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clock) + " nsr " + std::to_string(c.nsr) + " leitura " + std::to_string(c.leitura));
        // Each row gets a new clock because requests can use up countdowns and rule counters.
        auto clock = makeClock(c.clock);
        ASSERT_TRUE(clock);
        const Following got = recordRequest(*clock, c.nsr, c.leitura);
        EXPECT_EQ(got.code, 0);
        EXPECT_EQ(got.nsrs, c.nsrs);
        EXPECT_EQ(got.statuses, c.statuses);
        EXPECT_TRUE(got.linesMatch);
    }
}

TEST(ClockState, ReadAheadIsCappedRefusedWhenMalformedAndOffOnRequest)
{
    auto clock = makeClock(R"({"numeroSerie":"1","registros":1000})");
    ASSERT_TRUE(clock);
    // Too large a value is lowered to the cap, not refused. Only 999 records follow NSR 1, so
    // kMaxLeitura must not exceed that or this clock needs more records.
    EXPECT_EQ(recordRequest(*clock, 1, 100000).nsrs.size(), std::size_t(ClockState::kMaxLeitura));
    EXPECT_TRUE(recordRequest(*clock, 1, QJsonValue()).nsrs.empty()) << "an old client gets one record";
    // Negative, fractional and text values fail the whole request with code 1; the clock does not
    // fall back to sending the single record.
    for (const QJsonValue& bad : {QJsonValue(-1), QJsonValue(2.5), QJsonValue(QStringLiteral("256"))}) {
        const Following got = recordRequest(*clock, 1, bad);
        EXPECT_EQ(got.code, 1);
        EXPECT_TRUE(got.nsrs.empty());
    }
    clock->setLeituraAntecipada(false);
    EXPECT_TRUE(recordRequest(*clock, 1, 256).nsrs.empty());
}

TEST(ClockState, ReadAheadGivesTheLastRecordAsTheClockSeesItAtAnswerTime)
{
    auto clock = makeClock(R"({"numeroSerie":"1","registros":3})");
    ASSERT_TRUE(clock);
    // Record 3 is the highest here and so carries status 3; after the punch below it must carry 2,
    // which a status fixed when the record was stored would get wrong.
    EXPECT_EQ(recordRequest(*clock, 1).statuses, (std::vector<int>{2, 3}));
    clock->addPunch(QDateTime(QDate(2025, 1, 2), QTime(9, 30)));
    const Following after = recordRequest(*clock, 1);
    EXPECT_EQ(after.nsrs, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(after.statuses, (std::vector<int>{2, 2, 3}));
}

TEST(ClockState, NotReadyRecordIsCountedDownOnlyByItsOwnRequests)
{
    // The read-ahead stops before a record that is not ready, so its countdown runs as the client polls it.
    auto clock = makeClock(R"({"numeroSerie":"1","registros":5,"naoProntos":[{"nsr":3,"consultas":2}]})");
    ASSERT_TRUE(clock);
    // If read-ahead used up the countdown of 2, this call and the next would spend it, and the
    // first request for NSR 3 would already bring 4 and 5.
    EXPECT_EQ(recordRequest(*clock, 1).nsrs, (std::vector<int>{2}));
    EXPECT_EQ(recordRequest(*clock, 2).nsrs, (std::vector<int>{})) << "3 is still not ready";
    EXPECT_EQ(recordRequest(*clock, 3).nsrs, (std::vector<int>{})); // answers status 1
    EXPECT_EQ(recordRequest(*clock, 3).nsrs, (std::vector<int>{})); // status 1 again, the last one
    // Both not-ready answers have been given, so the same request that brought nothing before now
    // runs through to the last record.
    EXPECT_EQ(recordRequest(*clock, 2).nsrs, (std::vector<int>{3, 4, 5}));
}

namespace {

// Status and line of each answer to these record requests (op, nsr), in order, on one session.
std::vector<std::pair<int, QString>> ask(ClockState& clock, const std::vector<std::pair<const char*, int>>& requests)
{
    Session session;
    clock.handle(QJsonObject{{QStringLiteral("op"), QStringLiteral("DefinirParametrosComunicacao")}}, session);
    std::vector<std::pair<int, QString>> out;
    for (const auto& [op, nsr] : requests) {
        const QJsonObject body =
            clock
                .handle(QJsonObject{{QStringLiteral("op"), QString::fromLatin1(op)}, {QStringLiteral("nsr"), nsr}},
                        session)
                .body;
        // Faults that set a code do not belong in these lists: each answer must succeed, and only
        // its status and line are handed back.
        EXPECT_EQ(body.value(QStringLiteral("code")).toInt(-1), 0) << op << " " << nsr;
        out.emplace_back(body.value(QStringLiteral("status")).toInt(), body.value(QStringLiteral("linha")).toString());
    }
    return out;
}

} // namespace

TEST(ClockState, NeverReadyRecordAnswersNotReadyForEver)
{
    // Leaving out consultas and giving -1 both mean that the record never becomes ready, unlike 0,
    // which makes it ready at once.
    for (const char* clockJson : {R"({"numeroSerie":"1","registros":5,"naoProntos":[{"nsr":3}]})",
                                  R"({"numeroSerie":"1","registros":5,"naoProntos":[{"nsr":3,"consultas":-1}]})"}) {
        SCOPED_TRACE(clockJson);
        auto clock = makeClock(clockJson);
        ASSERT_TRUE(clock);
        std::vector<std::pair<const char*, int>> requests{{"SolicitarRegistroNsr", 3}};
        // One request and 500 polls go to the same record, so a countdown hidden behind "never"
        // would have to be longer than 501 to go unnoticed.
        for (int i = 0; i < 500; ++i)
            requests.emplace_back("LerStatusColeta", 3);
        requests.emplace_back("SolicitarRegistroNsr", 4);
        const auto got = ask(*clock, requests);
        // The last answer belongs to NSR 4 and is checked separately. Writing i + 1 < size avoids
        // the unsigned wrap that size - 1 would give on an empty vector.
        for (std::size_t i = 0; i + 1 < got.size(); ++i) {
            // An assertion stops at the first wrong answer instead of reporting hundreds of them.
            ASSERT_EQ(got[i].first, 1) << i;
            ASSERT_EQ(got[i].second, QString()) << i;
        }
        EXPECT_EQ(got.back().first, 2) << "the records after it are ready";
    }
}

TEST(ClockState, RuleHandsOutTheLineOfAnotherNsr)
{
    auto clock = makeClock(R"({"numeroSerie":"1","registros":6,"falhas":[
        {"metodo":"SolicitarRegistroNsr","nsr":4,"linhaDoNsr":2,"vezes":1},
        {"metodo":"*","nsr":6,"linhaDoNsr":99},
        {"metodo":"LerStatusColeta","nsr":5,"linhaDoNsr":1}]})");
    ASSERT_TRUE(clock);
    // Reads the store directly, past the fault rules, so the expected lines are the clock's own
    // and not ones a rule has swapped.
    const auto line = [&](int nsr) { return clock->registros().lookup(nsr).linha; };
    // The first request for NSR 4 uses up the rule's single application, so the second gets its
    // own line back. Swapping the two NSR 5 requests would change nothing in the rules, since only
    // the LerStatusColeta one matches.
    const auto got = ask(*clock, {{"SolicitarRegistroNsr", 4},
                                  {"SolicitarRegistroNsr", 4},
                                  {"SolicitarRegistroNsr", 5},
                                  {"LerStatusColeta", 5},
                                  {"SolicitarRegistroNsr", 6},
                                  {"SolicitarRegistroNsr", 3}});
    // A swapped line never changes the status, which still belongs to the NSR asked for: NSR 6
    // keeps 3 even when its line comes out empty.
    const std::vector<std::pair<int, QString>> expected{
        {2, line(2)},                 // the line of NSR 2 under NSR 4's status
        {2, line(4)},                 // "vezes": once
        {2, line(5)},                 // the rule for 5 names LerStatusColeta only
        {2, line(1)}, {3, QString()}, // no NSR 99: an empty line, the status of the last record
        {2, line(3)},
    };
    EXPECT_EQ(got, expected);
    // If these two lines were equal, the first two rows could not show whether the swap took
    // place.
    EXPECT_NE(line(2), line(4));
}

// The emulator answers exactly the component methods that ask the clock (component/metodos.h).
TEST(ClockState, AnswersEveryRequestOfTheComponentAndNothingElse)
{
    // Walks the component's own method table, so a method added there with Via::Relogio fails this
    // test until the emulator answers it, and one with another route fails if the emulator does
    // answer.
    for (const Metodo& m : kMetodos) {
        const QString op = protocolo::op(m);
        EXPECT_EQ(ClockState::answers(op), m.via == Via::Relogio) << op.toStdString();
    }
}
