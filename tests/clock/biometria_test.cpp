// Fingerprint template transfer.

#include "opsfixture.h"
#include "support/appfixture.h"

namespace topdata::test {
namespace {

using Strings = std::vector<std::string>;

const QString kFalhaLista = QStringLiteral("Houve uma falha ao solicitar lista de biometrias dos colaboradores!");
const QString kFalhaTemplates = QStringLiteral("Houve uma falha ao receber templates!");

using Biometria = ClockOpsTest;

TEST_F(Biometria, ListsTheEmployeesWithFingerprints)
{
    rep.always("LerQtdeListaBio", std::int32_t(2));
    rep.queue("LerPis", {u"12345678901", u"10987654321"});
    ASSERT_TRUE(run(&TfTopData::SolicitaListaUusariosBio));
    EXPECT_EQ(top.Memo1, (QStringList{"<pis>12345678901</pis>", "<pis>10987654321</pis>"}));
    EXPECT_EQ(work(), (Strings{"InicializarListaBio", "SolicitarListaBioEmpregados", "LerQtdeListaBio",
                               "LerPosicaoListaBio", "LerPis", "LerPosicaoListaBio", "LerPis"}));
    EXPECT_EQ(host.eventRounds, 0) << "the list read does not pause";
}

TEST_F(Biometria, FailedListRequestLeavesTheListEmpty)
{
    rep.always("SolicitarListaBioEmpregados", std::int32_t(2));
    EXPECT_FALSE(run(&TfTopData::SolicitaListaUusariosBio));
    EXPECT_TRUE(top.Memo1.isEmpty());
    EXPECT_EQ(top.Resultado, "Timeout");
    EXPECT_EQ(rep.count("LerQtdeListaBio"), 0);
    EXPECT_TRUE(view.isWindowVisible());
}

class Templates : public ClockOpsTest {
protected:
    void SetUp() override
    {
        top.Memo1 = QStringList{"<pis>111</pis>", "<empregado><Pis>222</Pis></empregado>"};
        rep.always("LerQtdeListaBio", std::int32_t(2));
        rep.queue("LerPis", {u"111", u"222"});
        rep.queue("LerTemplate", {u"AAAA+/==", u"CCCC"});
        rep.queue("LerTemplate2", {u"BBBB", u""});
    }
    const QStringList expectedRecords = {
        "<digital><pis>111</pis><dig1>AAAA+/==</dig1><dig2>BBBB</dig2></digital>",
        "<digital><pis>222</pis><dig1>CCCC</dig1><dig2></dig2></digital>",
    };
};

TEST_F(Templates, ReadsTheTemplatesOfTheListedEmployees)
{
    ASSERT_TRUE(run(&TfTopData::SolicitaBiometrias));
    EXPECT_EQ(top.mmDigitais, expectedRecords);
    EXPECT_EQ(top.Resultado, QString());
    EXPECT_EQ(work(),
              (Strings{"InicializarListaBio", "SolicitarListaBioEmpregados", "LerQtdeListaBio", "InicializarListaBio",
                       "IncluirPisEmpregadoListaBio", "IncluirPisEmpregadoListaBio", "LerQtdeListaBio",
                       "SolicitarTemplatesListaBio", "LerPosicaoListaBio", "LerPis", "LerTemplate", "LerTemplate2",
                       "LerPosicaoListaBio", "LerPis", "LerTemplate", "LerTemplate2"}));
    const auto pis = rep.callsOf("IncluirPisEmpregadoListaBio");
    EXPECT_EQ(qtext(pis[0].args.at(0)), "111");
    EXPECT_EQ(qtext(pis[1].args.at(0)), "222");
    EXPECT_EQ(host.eventRounds, 3) << "a pause after each inclusion and after the request";
    EXPECT_EQ(host.sleeps, (std::vector<int>{1, 1, 1}));
}

TEST_F(Templates, RepeatsARequestTheClockAnswersWithAguardando)
{
    rep.queue("SolicitarTemplatesListaBio", {std::int32_t(4), std::int32_t(4), std::int32_t(0)});
    ASSERT_TRUE(run(&TfTopData::SolicitaBiometrias));
    EXPECT_EQ(rep.count("SolicitarTemplatesListaBio"), 3);
    EXPECT_EQ(host.eventRounds, 2 + 3);
    EXPECT_EQ(top.mmDigitais, expectedRecords);
}

TEST_F(Templates, AguardandoIsRepeatedForOneMinuteFromTheFirstRequest)
{
    // Each answer takes `respostaMs` of the clock; the first `aguardando` answers are "Aguardando".
    const struct {
        qint64 respostaMs;
        int aguardando;
        int pedidos;
        bool ok;
    } casos[] = {
        {14900, 1000, 5, false}, // just under the component's time limit: five requests, not 300
        {1000, 1000, 60, false},
        {19000, 3, 4, true}, // ready after 57 s
        {0, 2, 3, true},
    };
    for (const auto& c : casos) {
        Journal j;
        FakeRep r(j);
        FakeView v(j);
        FakeHost h(j);
        ManualTime relogio;
        TfTopData t(v, r.factory(), &h);
        t.setTimeSource(relogio);
        t.Memo1 = top.Memo1;
        r.always("LerQtdeListaBio", std::int32_t(2));
        int respostas = 0;
        r.handle("SolicitarTemplatesListaBio", [&](const std::vector<SdkArg>&) -> SdkValue {
            relogio.current = relogio.current.addMSecs(c.respostaMs);
            return std::int32_t(respostas++ < c.aguardando ? 4 : 0);
        });
        EXPECT_EQ(t.SolicitaBiometrias(kIp, kPorta, kCpf, kChave, 5000), c.ok) << c.respostaMs;
        EXPECT_EQ(r.count("SolicitarTemplatesListaBio"), c.pedidos) << c.respostaMs;
        EXPECT_EQ(t.Resultado, c.ok ? QString() : kFalhaTemplates);
        EXPECT_EQ(r.count("LerTemplate"), c.ok ? 2 : 0);
    }
}

TEST_F(Templates, GivesUpOnAClockThatKeepsAnsweringAguardando)
{
    ManualTime relogio;
    top.setTimeSource(relogio);
    int pedidos = 0;
    rep.handle("EnviarListaBioExclusao", [&](const std::vector<SdkArg>&) -> SdkValue {
        relogio.current = relogio.current.addSecs(++pedidos == 3 ? 3600 : 1); // a clock that hangs once
        return std::int32_t(4);
    });
    EXPECT_FALSE(run(&TfTopData::ExcluiBiometrias));
    EXPECT_EQ(pedidos, 3);
    EXPECT_EQ(top.Resultado, kFalhaTemplates);
    EXPECT_FALSE(view.isWindowVisible());
}

TEST_F(Templates, FailedRequestHasItsOwnText)
{
    rep.always("SolicitarTemplatesListaBio", std::int32_t(1));
    EXPECT_FALSE(run(&TfTopData::SolicitaBiometrias));
    EXPECT_EQ(top.Resultado, kFalhaTemplates);
    EXPECT_FALSE(view.isWindowVisible());
    EXPECT_EQ(top.mmDigitais, QStringList{"Memo1"}) << "nothing written on failure";
}

TEST_F(Templates, FailedListRequestHasItsOwnText)
{
    rep.always("SolicitarListaBioEmpregados", std::int32_t(2));
    EXPECT_FALSE(run(&TfTopData::SolicitaBiometrias));
    EXPECT_EQ(top.Resultado, kFalhaLista);
    EXPECT_FALSE(view.isWindowVisible());
    EXPECT_EQ(work(), (Strings{"InicializarListaBio", "SolicitarListaBioEmpregados"}));
}

TEST_F(Templates, LastInclusionCodeCountsWhenNothingIsRequested)
{
    rep.always("LerQtdeListaBio", std::int32_t(0));
    rep.queue("IncluirPisEmpregadoListaBio", {std::int32_t(0), std::int32_t(1)});
    EXPECT_FALSE(run(&TfTopData::SolicitaBiometrias));
    EXPECT_EQ(top.Resultado, kFalhaTemplates);
    EXPECT_EQ(rep.count("SolicitarTemplatesListaBio"), 0);
}

TEST_F(Templates, RequestCodeReplacesAFailedInclusion)
{
    rep.queue("IncluirPisEmpregadoListaBio", {std::int32_t(1), std::int32_t(0)});
    EXPECT_TRUE(run(&TfTopData::SolicitaBiometrias));
}

TEST_F(Biometria, EmptyListOnAnEmptyClock)
{
    top.Memo1.clear();
    ASSERT_TRUE(run(&TfTopData::SolicitaBiometrias));
    EXPECT_TRUE(top.mmDigitais.isEmpty());
    EXPECT_EQ(rep.count("IncluirPisEmpregadoListaBio"), 0);
    EXPECT_EQ(rep.count("SolicitarTemplatesListaBio"), 0);
}

TEST_F(Biometria, LineWithoutPisIncludesAnEmptyPis)
{
    top.Memo1 = QStringList{"<nome>Ana</nome>"};
    ASSERT_TRUE(run(&TfTopData::SolicitaBiometrias));
    EXPECT_EQ(qtext(rep.callsOf("IncluirPisEmpregadoListaBio").at(0).args.at(0)), "");
}

TEST_F(Templates, ExclusionSendsTheListAsAnExclusion)
{
    rep.queue("EnviarListaBioExclusao", {std::int32_t(4), std::int32_t(0)});
    ASSERT_TRUE(run(&TfTopData::ExcluiBiometrias));
    EXPECT_EQ(rep.count("EnviarListaBioExclusao"), 2);
    EXPECT_EQ(rep.count("SolicitarTemplatesListaBio"), 0);
    EXPECT_EQ(top.mmDigitais, expectedRecords);
}

TEST_F(Templates, FailedExclusionSendUsesTheTemplatesText)
{
    rep.always("EnviarListaBioExclusao", std::int32_t(2));
    EXPECT_FALSE(run(&TfTopData::ExcluiBiometrias));
    EXPECT_EQ(top.Resultado, kFalhaTemplates);
    EXPECT_FALSE(view.isWindowVisible());
}

struct TemplateChoice {
    const char* name;
    QString dig1;
    QString dig2;
    const char* method;
    QStringList args;
};

class EnviaChoice : public ClockOpsTest, public ::testing::WithParamInterface<TemplateChoice> {};

TEST_P(EnviaChoice, SendsOneOrTwoTemplates)
{
    const auto& c = GetParam();
    top.Memo1 = QStringList{"<digital><pis>555</pis><dig1>" + c.dig1 + "</dig1><dig2>" + c.dig2 + "</dig2></digital>"};
    ASSERT_TRUE(run(&TfTopData::EnviaBiometrias));
    EXPECT_EQ(work(), (Strings{"InicializarListaBio", c.method, "EnviarListaBioEmpregados"}));
    const auto calls = rep.callsOf(c.method);
    ASSERT_EQ(calls.size(), 1u);
    QStringList args;
    for (const auto& a : calls[0].args)
        args << qtext(a);
    EXPECT_EQ(args, c.args);
}

INSTANTIATE_TEST_SUITE_P(
    Records, EnviaChoice,
    ::testing::Values(TemplateChoice{"both", "T1", "T2", "IncluirEmpregadoListaBioDuasDigitais", {"555", "T1", "T2"}},
                      TemplateChoice{"firstOnly", "T1", "", "IncluirEmpregadoListaBio", {"555", "T1"}},
                      TemplateChoice{"secondOnly", "", "T2", "IncluirEmpregadoListaBio", {"555", "T2"}},
                      TemplateChoice{"neither", "", "", "IncluirEmpregadoListaBio", {"555", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Biometria, EmptyMemoStillSendsTheEmptyList)
{
    top.Memo1.clear();
    ASSERT_TRUE(run(&TfTopData::EnviaBiometrias));
    EXPECT_EQ(work(), (Strings{"InicializarListaBio", "EnviarListaBioEmpregados"}));
}

TEST_F(Biometria, SendCodeIsMappedAndTheWindowStays)
{
    rep.always("EnviarListaBioEmpregados", std::int32_t(3));
    top.Memo1 = QStringList{"<digital><pis>1</pis><dig1>A</dig1><dig2></dig2></digital>"};
    EXPECT_FALSE(run(&TfTopData::EnviaBiometrias));
    EXPECT_EQ(top.Resultado, "Repouso");
    EXPECT_TRUE(view.isWindowVisible());
}

TEST_F(Biometria, UpperCaseClosingTagDoesNotEndARecord)
{
    top.Memo1 = QStringList{"<digital><pis>1</pis><dig1>A</dig1></DIGITAL>"};
    ASSERT_TRUE(run(&TfTopData::EnviaBiometrias));
    EXPECT_EQ(work(), (Strings{"InicializarListaBio", "EnviarListaBioEmpregados"}));
}

TEST_F(Biometria, EveryRecordIsSentWithAPauseAfterEach)
{
    top.Memo1 = QStringList{"<digital><pis>1</pis><dig1>A</dig1><dig2>B</dig2></digital>",
                            "<digital><pis>2</pis><dig1>C</dig1><dig2></dig2></digital>",
                            "<digital><pis>3</pis><dig1></dig1><dig2>D</dig2></digital>"};
    ASSERT_TRUE(run(&TfTopData::EnviaBiometrias));
    EXPECT_EQ(rep.count("IncluirEmpregadoListaBioDuasDigitais"), 1);
    const auto um = rep.callsOf("IncluirEmpregadoListaBio");
    ASSERT_EQ(um.size(), 2u);
    EXPECT_EQ(qtext(um[0].args[0]), "2");
    EXPECT_EQ(qtext(um[1].args[1]), "D");
    EXPECT_EQ(host.eventRounds, 3);
}

TEST_F(Templates, RecordsReadFromOneClockAreSentWholeToAnother)
{
    ASSERT_TRUE(run(&TfTopData::SolicitaBiometrias));

    Journal j;
    FakeRep other(j);
    FakeView v(j);
    TfTopData destino(v, other.factory(), &host);
    destino.Memo1 = top.mmDigitais;
    ASSERT_TRUE(destino.EnviaBiometrias(kIp, kPorta, kCpf, kChave, 5000));

    const auto duas = other.callsOf("IncluirEmpregadoListaBioDuasDigitais");
    ASSERT_EQ(duas.size(), 1u);
    EXPECT_EQ(qtext(duas[0].args[0]), "111");
    EXPECT_EQ(qtext(duas[0].args[1]), "AAAA+/==");
    EXPECT_EQ(qtext(duas[0].args[2]), "BBBB");
    const auto uma = other.callsOf("IncluirEmpregadoListaBio");
    ASSERT_EQ(uma.size(), 1u);
    EXPECT_EQ(qtext(uma[0].args[0]), "222");
    EXPECT_EQ(qtext(uma[0].args[1]), "CCCC");
}

TEST(BiometriaSemJanelaPrincipal, PausesOnTheApplicationLoop)
{
    Journal j;
    FakeRep rep(j);
    FakeView view(j);
    TfTopData top(view, rep.factory());
    top.Memo1 = QStringList{"<digital><pis>1</pis><dig1>A</dig1><dig2></dig2></digital>"};
    EXPECT_TRUE(top.EnviaBiometrias("127.0.0.1", 1, "00000000191", "x", 0));
    EXPECT_EQ(rep.count("IncluirEmpregadoListaBio"), 1);
}

} // namespace
} // namespace topdata::test
