// The emulated clock driven in-process: configuration checks, fault rules and request handlers.

#include "emulator/clockstate.h"
#include "emulator/faults.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace topdata;

namespace {

QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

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
    std::vector<std::optional<int>> codes;
    for (int i = 0; i < 6; ++i)
        codes.push_back(plan.decide(QStringLiteral("SolicitarRegistroNsr"), i + 1).code);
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
    const FaultDecision seven = plan.decide(QStringLiteral("SolicitarRegistroNsr"), 7);
    EXPECT_EQ(seven.delayMs, 150);
    EXPECT_EQ(seven.action, FaultAction::Cortar);
    EXPECT_FALSE(seven.code);
    const FaultDecision eight = plan.decide(QStringLiteral("SolicitarRegistroNsr"), 8);
    EXPECT_EQ(eight.delayMs, 100);
    EXPECT_EQ(eight.code, 3);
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
        EXPECT_TRUE(error.startsWith(QStringLiteral("falhas[0]: "))) << qPrintable(error);
    }
}

TEST(ClockConfig, RejectsBadClocksWithTheReason)
{
    struct Case {
        const char* json;
        const char* fragment;
    };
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
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(makeClock(c.json, &error)) << c.json;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.fragment))) << c.json << " -> " << qPrintable(error);
    }
}

TEST(ClockConfig, AfdLinesKeepTheirNsrAndSkipHeaderAndTrailer)
{
    auto clock = makeClock(R"({"numeroSerie":"9","linhasAfd":[
        "0000000001...cabecalho",
        "0000000053050320240807012034567899\r",
        "",
        "0000000073050320240809012034567899",
        "9999999999000000002"]})");
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->registros().size(), 2);
    EXPECT_EQ(clock->registros().lookup(5).linha, QStringLiteral("0000000053050320240807012034567899"));
    EXPECT_EQ(clock->registros().lookup(6).status, 5);
    EXPECT_EQ(clock->registros().lookup(7).status, 3);
}

TEST(ClockState, RequestsNeedAnAcceptedSession)
{
    auto clock = makeClock(R"({"numeroSerie":"9","cpfsRecusados":["123.456.789-09"],"chaveComunicacao":"K"})");
    ASSERT_TRUE(clock);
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
    EXPECT_EQ(hello("12345678909", "K"), 6);
    EXPECT_EQ(hello("52998224725", "k"), 1); // the key is compared exactly
    EXPECT_EQ(clock->handle(info, session).body.value(QStringLiteral("code")).toInt(), 1);
    EXPECT_EQ(hello("52998224725", "K"), 0);
    EXPECT_EQ(clock->handle(info, session).body.value(QStringLiteral("code")).toInt(), 0);
}

TEST(ClockState, NewPunchesFollowTheHighestNsrInTheClocksLayout)
{
    for (const char* firmware : {"4.10", "5.02"}) {
        auto clock = makeClock(QStringLiteral(R"({"numeroSerie":"9","registros":3,"versaoFirmware":"%1"})")
                                   .arg(QLatin1String(firmware))
                                   .toUtf8()
                                   .constData());
        ASSERT_TRUE(clock);
        clock->addPunch(QDateTime(QDate(2025, 1, 2), QTime(9, 30)));
        const AfdLookup last = clock->registros().lookup(4);
        EXPECT_EQ(last.status, 3);
        EXPECT_TRUE(last.linha.startsWith(QStringLiteral("000000004"))) << qPrintable(last.linha);
        EXPECT_EQ(last.linha.size(), clock->isPortaria671() ? 50 : 34);
        EXPECT_EQ(clock->isPortaria671(), QLatin1String(firmware) == QLatin1String("5.02"));
    }
}
