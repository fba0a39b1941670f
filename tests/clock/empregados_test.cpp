// Employee list transfer: the send of inclusions and exclusions and the read of the clock's list.

#include "opsfixture.h"

namespace topdata::test {
namespace {

using Strings = std::vector<std::string>;

// Builds one memo line. Passing all three values to a single arg call replaces them in one pass,
// so a percent sign inside a name is not taken for a place marker.
QString envio(const QString& operacao, const QString& pis, const QString& nome = QStringLiteral("Ana Souza"),
              const QString& verifica = QStringLiteral("N"))
{
    // The shape the employee send pass writes.
    QString linha = QStringLiteral("<empregado><nome>%1</nome><matricula>1234</matricula>"
                                   "<proximidade>998877</proximidade><pis>%2</pis>"
                                   "<verificadigital>%3</verificadigital>")
                        .arg(nome, pis, verifica);
    // Null and empty differ here: QString() leaves the element out, while an empty string writes
    // it with no content. The classification cases cover both.
    if (!operacao.isNull())
        linha += QStringLiteral("<operacao>%1</operacao>").arg(operacao);
    return linha + QStringLiteral("<senha>12</senha></empregado>");
}

using Empregados = ClockOpsTest;

struct Classification {
    const char* name;
    // Tells the absent element from the empty one; both must end up in the inclusion list.
    QString operacao; // null: no element at all
    bool exclusao;
};

class OperacaoClassification : public ClockOpsTest, public ::testing::WithParamInterface<Classification> {};

// Runs each value through the rule itself and through a full send, so that the two cannot drift
// apart. One line goes either to the exclusion list or to the inclusion list, and the other list
// is not sent at all.
TEST_P(OperacaoClassification, ChoosesTheList)
{
    // The rule the send pass records the employee's place by (on the clock or off it) is the same one.
    EXPECT_EQ(ehOperacaoDeExclusao(GetParam().operacao), GetParam().exclusao);
    top.Memo1 = QStringList{envio(GetParam().operacao, QStringLiteral("12345678901"))};
    ASSERT_TRUE(run(&TfTopData::EnviaFuncionarios));
    EXPECT_EQ(rep.count("IncluirPisEmpregadoListaExclusao"), GetParam().exclusao ? 1 : 0);
    EXPECT_EQ(rep.count("EnviarListaExclusaoEmpregados"), GetParam().exclusao ? 1 : 0);
    EXPECT_EQ(rep.count("IncluirEmpregadosLista"), GetParam().exclusao ? 0 : 1);
    EXPECT_EQ(rep.count("EnviarListaIndividualEmpregados"), GetParam().exclusao ? 0 : 1);
}

// Only the first three characters decide, in either case: "exc" and "EXCxyz" are exclusions. "EX"
// is too short, and " EXCLUIR" fails because the leading space is not trimmed.
INSTANTIATE_TEST_SUITE_P(
    Values, OperacaoClassification,
    ::testing::Values(Classification{"excluir", "EXCLUIR", true}, Classification{"lowerCase", "excluir", true},
                      Classification{"mixedCase", "ExClUiR", true}, Classification{"threeLetters", "exc", true},
                      Classification{"anyRestAfterExc", "EXCxyz", true},
                      Classification{"leadingSpace", " EXCLUIR", false}, Classification{"twoLetters", "EX", false},
                      Classification{"empty", "", false}, Classification{"absent", QString(), false},
                      Classification{"alterar", "ALTERAR", false}, Classification{"inserir", "INSERIR", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Empregados, SendsInclusionsThenExclusionsEachAsOneList)
{
    // Inclusions and exclusions alternate, so the test sees them regrouped: 111 and 333 go first,
    // then 222 and 444, each group in memo order.
    top.Memo1 =
        QStringList{envio("INSERIR", "111"), envio("EXCLUIR", "222"), envio("ALTERAR", "333"), envio("excluir", "444")};
    const QStringList before = top.Memo1;

    ASSERT_TRUE(run(&TfTopData::EnviaFuncionarios));
    // The list is initialised again before the exclusions, so each send starts from an empty list.
    EXPECT_EQ(work(), (Strings{"InicializarListaEmpregados", "IncluirEmpregadosLista", "IncluirEmpregadosLista",
                               "EnviarListaIndividualEmpregados", "InicializarListaEmpregados",
                               "IncluirPisEmpregadoListaExclusao", "IncluirPisEmpregadoListaExclusao",
                               "EnviarListaExclusaoEmpregados"}));
    const auto inclusoes = rep.callsOf("IncluirEmpregadosLista");
    EXPECT_EQ(qtext(inclusoes[0].args[1]), "111");
    EXPECT_EQ(qtext(inclusoes[1].args[1]), "333");
    const auto exclusoes = rep.callsOf("IncluirPisEmpregadoListaExclusao");
    EXPECT_EQ(qtext(exclusoes[0].args[0]), "222");
    EXPECT_EQ(qtext(exclusoes[1].args[0]), "444");
    // Sending reads the memo without consuming it, so the same lines can be sent again.
    EXPECT_EQ(top.Memo1, before);
}

TEST_F(Empregados, InclusionArgumentsAreShapedForTheClock)
{
    // The leading spaces, the accents and the two-digit password from `envio` each exercise one of
    // the shaping rules checked below.
    top.Memo1 = QStringList{envio("INSERIR", "12345678901", QString::fromUtf8("  José da Silva Júnior"), "S")};
    ASSERT_TRUE(run(&TfTopData::EnviaFuncionarios));
    const auto args = rep.callsOf("IncluirEmpregadosLista").at(0).args;
    ASSERT_EQ(args.size(), 9u);
    // Letters are put in upper case and accented ones are dropped, not replaced by their plain
    // form; the leading spaces stay.
    EXPECT_EQ(qtext(args[0]), "  JOS DA SILVA JNIOR"); // nome
    EXPECT_EQ(qtext(args[1]), "12345678901");          // pis
    EXPECT_EQ(qtext(args[2]), "1234");                 // cartao: the badge number
    EXPECT_EQ(qtext(args[3]), "998877");               // cartaoProx
    EXPECT_EQ(qtext(args[4]), "1234");                 // teclado: the badge number again
    // The first word of the shaped name, found after skipping the leading spaces.
    EXPECT_EQ(qtext(args[5]), "JOS");                  // nomeExibicao
    // The password 12 is filled with zeros on the left to four digits.
    EXPECT_EQ(qtext(args[6]), "0012");                 // senha
    EXPECT_TRUE(flag(args[7]));                        // verificaBiometria
    EXPECT_FALSE(flag(args[8]));                       // duplaVerificacao
}

TEST_F(Empregados, FingerprintCheckOnlyForACapitalS)
{
    // The first character decides and case matters: "Sim" passes, while "s" and " S" do not.
    const std::vector<std::pair<QString, bool>> cases = {{"S", true},  {"Sim", true}, {"s", false},
                                                         {"N", false}, {"", false},   {" S", false}};
    QStringList memo;
    for (const auto& c : cases)
        memo << envio("INSERIR", "1", "Ana", c.first);
    top.Memo1 = memo;
    ASSERT_TRUE(run(&TfTopData::EnviaFuncionarios));
    const auto calls = rep.callsOf("IncluirEmpregadosLista");
    // One call for each memo line keeps calls[i] and cases[i] in step and the index in range.
    ASSERT_EQ(calls.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(flag(calls[i].args[7]), cases[i].second) << cases[i].first.toStdString();
}

// The codes answered to the two sends, with the combined outcome expected from them.
struct SendCodes {
    std::int32_t inclusao;
    std::int32_t exclusao;
    bool ok;
    const char* resultado;
};

class FirstFailingSend : public ClockOpsTest, public ::testing::WithParamInterface<SendCodes> {};

TEST_P(FirstFailingSend, DecidesTheOutcome)
{
    rep.always("EnviarListaIndividualEmpregados", GetParam().inclusao);
    rep.always("EnviarListaExclusaoEmpregados", GetParam().exclusao);
    // One line of each kind, so that both lists are sent and both codes take part.
    top.Memo1 = QStringList{envio("INSERIR", "1"), envio("EXCLUIR", "2")};
    EXPECT_EQ(run(&TfTopData::EnviaFuncionarios), GetParam().ok);
    EXPECT_EQ(top.Resultado, GetParam().resultado);
    EXPECT_EQ(rep.count("EnviarListaExclusaoEmpregados"), 1) << "a failed inclusion send does not stop the exclusions";
}

// The first failing send sets the text: {2, 1} gives "Timeout" and not "Erro". In {9, 1} the code
// 9 has no text, and the later 1 does not fill it in, so Resultado stays empty although the send
// failed.
INSTANTIATE_TEST_SUITE_P(Codes, FirstFailingSend,
                         ::testing::Values(SendCodes{0, 0, true, ""}, SendCodes{2, 0, false, "Timeout"},
                                           SendCodes{0, 1, false, "Erro"}, SendCodes{2, 1, false, "Timeout"},
                                           SendCodes{9, 1, false, ""}, SendCodes{0, 4, false, "Aguardando"}));

TEST_F(Empregados, EmptyMemoSendsNothing)
{
    top.Memo1.clear();
    EXPECT_TRUE(run(&TfTopData::EnviaFuncionarios));
    // With no inclusions and no exclusions, not even the list initialisation is called.
    EXPECT_TRUE(work().empty());
    EXPECT_EQ(top.Resultado, QString());
}

// A clock holding three positions, the second of which refuses selection. The field queues hold
// just two values, so reading fields at the refused position would use up the second employee's
// values too early and change the records.
class ListaDoRelogio : public ClockOpsTest {
protected:
    void SetUp() override
    {
        rep.always("LerQtdeEmpregados", std::int32_t(3));
        // The second position cannot be selected.
        rep.queue("LerPosicaoEmpregado", {std::int32_t(0), std::int32_t(1), std::int32_t(0)});
        rep.queue("LerNome", {u"ANA SOUZA", u"BRUNO LIMA"});
        rep.queue("LerNomeExibicao", {u"ANA", u"BRUNO"});
        rep.queue("LerPis", {u"12345678901", u"10987654321"});
        // The second password is empty, as is the second proximity card; their elements must still
        // be written, with no content.
        rep.queue("LerSenha", {u"0012", u""});
        rep.queue("LerVerificarBiometria", {u"S", u"N"});
        rep.queue("LerCartaoBarras", {u"1234", u"77"});
        rep.queue("LerCartaoProx", {u"998877", u""});
        rep.queue("LerTeclado", {u"1234", u"77"});
    }
};

TEST_F(ListaDoRelogio, WritesOneRecordPerSelectedPosition)
{
    ASSERT_TRUE(run(&TfTopData::SolicitaEmpregados));
    EXPECT_EQ(top.Memo1,
              (QStringList{"<empregado><Nome>ANA SOUZA</Nome><NomeExibicao>ANA</NomeExibicao><Pis>12345678901</Pis>"
                           "<Senha>0012</Senha><VerificarBiometria>S</VerificarBiometria><CartaoBarras>1234"
                           "</CartaoBarras><CartaoProx>998877</CartaoProx><Teclado>1234</Teclado></empregado>",
                           "<empregado><Nome>BRUNO LIMA</Nome><NomeExibicao>BRUNO</NomeExibicao><Pis>10987654321"
                           "</Pis><Senha></Senha><VerificarBiometria>N</VerificarBiometria><CartaoBarras>77"
                           "</CartaoBarras><CartaoProx></CartaoProx><Teclado>77</Teclado></empregado>"}));
    // Positions are selected from 0, and the walk goes on to the third after the second is
    // refused.
    const auto posicoes = rep.callsOf("LerPosicaoEmpregado");
    ASSERT_EQ(posicoes.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(number(posicoes[i].args.at(0)), i);
    // Two reads for three positions: the refused one is skipped before its fields are read.
    EXPECT_EQ(rep.count("LerNome"), 2);
}

TEST_F(ListaDoRelogio, FailedRequestStillWalksTheList)
{
    // Replaces the request's answer with a failure while the list itself stays readable. The code
    // decides the return value and the text, but the records are still written to the memo.
    rep.always("SolicitarListaEmpregados", std::int32_t(2));
    EXPECT_FALSE(run(&TfTopData::SolicitaEmpregados));
    EXPECT_EQ(top.Resultado, "Timeout");
    EXPECT_EQ(top.Memo1.size(), 2);
}

TEST_F(Empregados, EmptyClockListLeavesMemoEmpty)
{
    // No employee count is scripted here, and the fake's answer leads to no position being
    // selected. The memo has to end empty because the read clears its earlier content.
    EXPECT_TRUE(run(&TfTopData::SolicitaEmpregados));
    EXPECT_TRUE(top.Memo1.isEmpty());
    EXPECT_EQ(rep.count("LerPosicaoEmpregado"), 0);
}

} // namespace
} // namespace topdata::test
