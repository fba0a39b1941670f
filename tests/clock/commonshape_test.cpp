/*
 * Checks the frame the clock operations share, whatever each one does inside it. An operation
 * clears the last outcome, shows its status, sets up port and parameters on a component made by
 * the factory, does its own calls and turns return codes or exceptions into a bool and a text in
 * Resultado. The single tests follow that path through one or two simple operations. The
 * EveryOperation suite runs the same set-up failures through a table holding each operation with
 * fixed arguments, so a new operation is covered once it is added there.
 */
#include "opsfixture.h"

#include <functional>

namespace topdata::test {
namespace {

using Strings = std::vector<std::string>;

TEST_F(ClockOpsTest, ShowsStatusRepaintsThenSetsUpTheConnectionOnANewComponent)
{
    // A caption other than the expected one, so that the journal's first entry comes from a real
    // change.
    view.caption = QStringLiteral("Comunicando...");
    rep.queue("SolicitarInformacoesRep", {std::int32_t(0)});

    ASSERT_TRUE(run(&TfTopData::SolicitaInformacaoRep));

    const Strings expectedStart = {"lbStatus=Aguarde..", "repaint", "DefinirPortaComunicacao",
                                   "DefinirParametrosComunicacao", "SolicitarInformacoesRep"};
    // Guards begin() + 5 in the comparison below; a shorter journal stops the test here.
    ASSERT_GE(journal.size(), expectedStart.size());
    EXPECT_EQ(Strings(journal.begin(), journal.begin() + 5), expectedStart);

    const auto porta = rep.callsOf("DefinirPortaComunicacao");
    ASSERT_EQ(porta.size(), 1u);
    EXPECT_EQ(number(porta[0].args.at(0)), kPorta);
    const auto parametros = rep.callsOf("DefinirParametrosComunicacao");
    ASSERT_EQ(parametros.size(), 1u);
    // The four arguments are indexed next, so a changed argument count must stop the test first.
    ASSERT_EQ(parametros[0].args.size(), 4u);
    EXPECT_EQ(qtext(parametros[0].args[0]), kCpf);
    EXPECT_EQ(qtext(parametros[0].args[1]), kIp);
    EXPECT_EQ(qtext(parametros[0].args[2]), kChave);
    EXPECT_EQ(number(parametros[0].args[3]), 0);
    EXPECT_EQ(rep.backendsCreated(), 1);
    EXPECT_TRUE(view.isWindowVisible());
}

TEST_F(ClockOpsTest, EveryOperationWorksOnAComponentOfItsOwn)
{
    ASSERT_TRUE(run(&TfTopData::SolicitaInformacaoRep));
    ASSERT_TRUE(run(&TfTopData::SolicitaEmpregador));
    // Two operations give two components and two port set-ups; a component kept between operations
    // would leave both counts at 1.
    EXPECT_EQ(rep.backendsCreated(), 2);
    EXPECT_EQ(rep.count("DefinirPortaComunicacao"), 2);
}

TEST_F(ClockOpsTest, ClearsTheLastOutcomeBeforeWorking)
{
    top.Resultado = QStringLiteral("Timeout");
    // With no lines to send, no later step writes an outcome, so an empty Resultado can only come
    // from the clearing at the start.
    top.Memo1.clear(); // nothing to send
    EXPECT_TRUE(run(&TfTopData::EnviaFuncionarios));
    EXPECT_EQ(top.Resultado, QString());
}

struct CodeCase {
    // Just 0 counts as success. Codes 1 to 4 replace Resultado with a text, while 5, 6 and -1
    // return false and leave the record that was read.
    std::int32_t code;
    bool ok;
    const char* resultado; // nullptr: the record stays
};

class CodeTexts : public ClockOpsTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(CodeTexts, MapsTheCodeOfTheRequest)
{
    const auto& c = GetParam();
    rep.queue("SolicitarInformacoesRep", {c.code});
    // The serial number serves as a marker: finding it in Resultado afterwards proves that the
    // record was built and not replaced by an error text.
    rep.always("LerNumSerieRep", u"00014003750001234");

    EXPECT_EQ(run(&TfTopData::SolicitaInformacaoRep), c.ok);
    if (c.resultado)
        EXPECT_EQ(top.Resultado, QString::fromUtf8(c.resultado));
    else
        EXPECT_EQ(ExtraiTag(top.Resultado, QStringLiteral("NumSerieRep")), "00014003750001234");
    EXPECT_TRUE(view.isWindowVisible()) << "a failed request leaves the window shown";
}

INSTANTIATE_TEST_SUITE_P(Codes, CodeTexts,
                         ::testing::Values(CodeCase{0, true, nullptr}, CodeCase{1, false, "Erro"},
                                           CodeCase{2, false, "Timeout"}, CodeCase{3, false, "Repouso"},
                                           CodeCase{4, false, "Aguardando"}, CodeCase{5, false, nullptr},
                                           CodeCase{6, false, nullptr}, CodeCase{-1, false, nullptr}));

// Every operation of the window, as a caller would run it.
struct NamedOperation {
    // Also becomes the test name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // Hides the differing parameter lists: ColetaNSR also takes a start NSR and EnviaEmpresa the
    // company data, yet the tests call them all with just the window.
    std::function<bool(TfTopData&)> call;
};

// The list and its strings are local statics, built on the first call, so the suite does not
// depend on the initialisation order of globals. Being static, the strings can be used by the
// lambdas without a capture.
const std::vector<NamedOperation>& allOperations()
{
    static const QString ip = QStringLiteral("10.1.2.3");
    static const QString cpf = QStringLiteral("00000000191");
    static const QString chave = QStringLiteral("**PALAVRACHAVE**");
    using T = TfTopData;
    static const std::vector<NamedOperation> ops = {
        {"SolicitaInformacaoRep", [](T& t) { return t.SolicitaInformacaoRep(ip, 3000, cpf, chave, 5000); }},
        {"SolicitaConfiguracoes", [](T& t) { return t.SolicitaConfiguracoes(ip, 3000, cpf, chave, 5000); }},
        {"ColetaNSR", [](T& t) { return t.ColetaNSR(ip, 3000, cpf, chave, 1, 5000); }},
        {"EnviaFuncionarios", [](T& t) { return t.EnviaFuncionarios(ip, 3000, cpf, chave, 5000); }},
        {"SolicitaEmpregados", [](T& t) { return t.SolicitaEmpregados(ip, 3000, cpf, chave, 5000); }},
        {"SolicitaListaUusariosBio", [](T& t) { return t.SolicitaListaUusariosBio(ip, 3000, cpf, chave, 5000); }},
        {"SolicitaBiometrias", [](T& t) { return t.SolicitaBiometrias(ip, 3000, cpf, chave, 5000); }},
        {"ExcluiBiometrias", [](T& t) { return t.ExcluiBiometrias(ip, 3000, cpf, chave, 5000); }},
        {"EnviaBiometrias", [](T& t) { return t.EnviaBiometrias(ip, 3000, cpf, chave, 5000); }},
        {"SolicitaEmpregador", [](T& t) { return t.SolicitaEmpregador(ip, 3000, cpf, chave, 5000); }},
        {"EnviaEmpresa",
         [](T& t) { return t.EnviaEmpresa(ip, 3000, cpf, chave, "Empresa", "Matriz", "1", "123", "", 5000); }},
    };
    return ops;
}

class EveryOperation : public ClockOpsTest, public ::testing::WithParamInterface<NamedOperation> {};

TEST_P(EveryOperation, RefusedCpfHidesTheWindowAndRequestsNothing)
{
    // Code 6 from the parameter set-up is the one that means a refused CPF and stops the
    // operation; the next test shows that 1 does not.
    rep.always("DefinirParametrosComunicacao", std::int32_t(6));
    // One fingerprint record and one employee operation, so that operations which send from the
    // memo have something to send. With an empty memo they could pass without having stopped at
    // the CPF.
    top.Memo1 = QStringList{QStringLiteral("<digital><pis>1</pis><dig1>A</dig1><dig2></dig2></digital>"),
                            QStringLiteral("<pis>1</pis><operacao>INSERIR</operacao>")};

    EXPECT_FALSE(GetParam().call(top));
    EXPECT_EQ(top.Resultado, QString::fromUtf8("Informe um CPF válido!"));
    EXPECT_FALSE(view.isWindowVisible());
    EXPECT_EQ(rep.methods(), (Strings{"DefinirPortaComunicacao", "DefinirParametrosComunicacao"}));
    EXPECT_TRUE(host.stored.isEmpty());
    EXPECT_TRUE(host.statuses.isEmpty());
}

TEST_P(EveryOperation, OtherSetUpCodesDoNotStopTheOperation)
{
    rep.always("DefinirParametrosComunicacao", std::int32_t(1));
    rep.always("DefinirPortaComunicacao", std::int32_t(1));
    // Ends ColetaNSR at its first status read, so that the collection does not go on polling here.
    rep.always("LerStatusColeta", std::int32_t(4));

    // The result is left unchecked because it depends on the operation; what counts is that work
    // was done after the set-up.
    GetParam().call(top);
    EXPECT_FALSE(work().empty()) << "the operation went on after a set-up code of 1";
    EXPECT_NE(top.Resultado, QString::fromUtf8("Informe um CPF válido!"));
}

TEST_P(EveryOperation, ComponentThatCannotBeCreatedGivesExcecao)
{
    // The factory gives a null component, which has to end as a failed operation with a text, not
    // as a crash or an escaping exception.
    TfTopData semComponente(
        view, [] { return std::unique_ptr<InnerRepPlusInterface>(); }, &host);
    EXPECT_FALSE(GetParam().call(semComponente));
    EXPECT_EQ(semComponente.Resultado, QString::fromUtf8("Exceção"));
}

TEST_P(EveryOperation, FailingSetUpGivesExcecao)
{
    rep.throwOnCall("DefinirParametrosComunicacao");
    EXPECT_FALSE(GetParam().call(top));
    EXPECT_EQ(top.Resultado, QString::fromUtf8("Exceção"));
    // work() leaves out the set-up calls, so empty means that nothing followed the failing one.
    EXPECT_TRUE(work().empty());
}

INSTANTIATE_TEST_SUITE_P(Operations, EveryOperation, ::testing::ValuesIn(allOperations()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClockOpsTest, AFailureAtAnyCallGivesExcecaoAndStopsThere)
{
    const Strings calls = {"SolicitarInformacoesRep", "LerVersaoFirmware", "LerModeloBiometrico", "LerStatusRep",
                           "LerNumSerieRep"};
    for (const auto& failing : calls) {
        // Fresh fakes for each case, so that a throw armed for one call cannot fire in the next
        // round.
        Journal j;
        FakeRep r(j);
        FakeView v(j);
        TfTopData t(v, r.factory());
        r.throwOnCall(failing);
        // An old text, to show that the failure overwrites what was there.
        t.Resultado = QStringLiteral("velho");

        EXPECT_FALSE(t.SolicitaInformacaoRep(kIp, kPorta, kCpf, kChave, 5000)) << failing;
        EXPECT_EQ(t.Resultado, QString::fromUtf8("Exceção")) << failing;
        // The failing call must be the last one made: nothing more is asked of the component after
        // an exception.
        EXPECT_EQ(r.methods().back(), failing);
    }
}

TEST_F(ClockOpsTest, ExceptionsOfAnyKindGiveExcecao)
{
    // The int at the end does not derive from std::exception, so only a catch-all handler can turn
    // it into an outcome; bad_alloc and runtime_error do derive from it.
    const std::vector<std::function<SdkValue(const std::vector<SdkArg>&)>> throwers = {
        [](const auto&) -> SdkValue { throw SdkError("component"); },
        [](const auto&) -> SdkValue { throw std::runtime_error("backend"); },
        [](const auto&) -> SdkValue { throw std::bad_alloc(); },
        [](const auto&) -> SdkValue { throw 42; },
    };
    for (std::size_t i = 0; i < throwers.size(); ++i) {
        rep.handle("SolicitarDadosEmpregador", throwers[i]);
        EXPECT_FALSE(run(&TfTopData::SolicitaEmpregador)) << i;
        EXPECT_EQ(top.Resultado, QString::fromUtf8("Exceção")) << i;
    }
}

TEST_F(ClockOpsTest, ATextWhereACodeIsExpectedGivesExcecao)
{
    // The value is a string holding 0, not the number. It must not be converted into the success
    // code.
    rep.always("SolicitarInformacoesRep", std::u16string(u"0"));
    EXPECT_FALSE(run(&TfTopData::SolicitaInformacaoRep));
    EXPECT_EQ(top.Resultado, QString::fromUtf8("Exceção"));
}

} // namespace
} // namespace topdata::test
