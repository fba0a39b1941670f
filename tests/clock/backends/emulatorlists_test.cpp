// Employee lists, fingerprint templates and employer data through the emulator backend.

#include "backendfixture.h"

using namespace topdata;

namespace {

struct Employee {
    QString nome, pis, cartao, cartaoProx, teclado, nomeExibicao, senha;
    bool verifica;
};

void include(InnerRepPlusInterface& sdk, const Employee& e)
{
    sdk.IncluirEmpregadosLista(u(e.nome), u(e.pis), u(e.cartao), u(e.cartaoProx), u(e.teclado), u(e.nomeExibicao),
                               u(e.senha), e.verifica, false);
}

// The clock's list as "pis -> the eight values in the order of the clock employee record".
QMap<QString, QStringList> readList(InnerRepPlusInterface& sdk)
{
    QMap<QString, QStringList> out;
    EXPECT_EQ(sdk.SolicitarListaEmpregados(), 0);
    for (int i = 0; i < sdk.LerQtdeEmpregados(); ++i) {
        EXPECT_EQ(sdk.LerPosicaoEmpregado(i), 0);
        out.insert(q(sdk.LerPis()), QStringList{q(sdk.LerNome()), q(sdk.LerNomeExibicao()), q(sdk.LerPis()),
                                                q(sdk.LerSenha()), q(sdk.LerVerificarBiometria()),
                                                q(sdk.LerCartaoBarras()), q(sdk.LerCartaoProx()), q(sdk.LerTeclado())});
    }
    return out;
}

struct Templates {
    QString pis, first, second;
    bool operator==(const Templates&) const = default;
};

std::vector<Templates> readTemplates(InnerRepPlusInterface& sdk)
{
    std::vector<Templates> out;
    for (int i = 0; i < sdk.LerQtdeListaBio(); ++i) {
        EXPECT_EQ(sdk.LerPosicaoListaBio(i), 0);
        out.push_back({q(sdk.LerPis()), q(sdk.LerTemplate()), q(sdk.LerTemplate2())});
    }
    return out;
}

} // namespace

TEST_F(EmulatorBackendTest, EmployeesIncludedAlteredAndExcludedReadBack)
{
    startEmulator(R"({"numeroSerie":"emp","empregados":[{"nome":"JA CADASTRADO","pis":"10000000008","senha":"1111",
                   "cartaoBarras":"77","teclado":"77","verificarBiometria":true}]})");
    auto sdk = connectTo(QStringLiteral("emp"));
    const Employee ana{
        QStringLiteral("ANA SOUZA"), QStringLiteral("12034567899"), QStringLiteral("123"),  QStringLiteral("99887766"),
        QStringLiteral("123"),       QStringLiteral("ANA"),         QStringLiteral("0042"), true};
    Employee bia{QStringLiteral("BIA LIMA"), QStringLiteral("10000000040"), QStringLiteral("5"),    QString(),
                 QStringLiteral("5"),        QStringLiteral("BIA"),         QStringLiteral("0000"), false};

    sdk->InicializarListaEmpregados();
    include(*sdk, ana);
    include(*sdk, bia);
    ASSERT_EQ(sdk->EnviarListaIndividualEmpregados(), 0);

    bia.nome = QStringLiteral("BEATRIZ LIMA");
    bia.senha = QStringLiteral("9999");
    sdk->InicializarListaEmpregados();
    include(*sdk, bia); // same PIS: an alteration
    ASSERT_EQ(sdk->EnviarListaIndividualEmpregados(), 0);

    sdk->InicializarListaEmpregados();
    sdk->IncluirPisEmpregadoListaExclusao(u"10000000008");
    sdk->IncluirPisEmpregadoListaExclusao(u"99999999999"); // not on the clock: nothing to remove
    ASSERT_EQ(sdk->EnviarListaExclusaoEmpregados(), 0);

    const QMap<QString, QStringList> list = readList(*sdk);
    ASSERT_EQ(list.keys(), (QStringList{QStringLiteral("10000000040"), QStringLiteral("12034567899")}));
    EXPECT_EQ(list.value(ana.pis), (QStringList{ana.nome, ana.nomeExibicao, ana.pis, ana.senha, QStringLiteral("1"),
                                                ana.cartao, ana.cartaoProx, ana.teclado}));
    EXPECT_EQ(list.value(bia.pis),
              (QStringList{QStringLiteral("BEATRIZ LIMA"), bia.nomeExibicao, bia.pis, QStringLiteral("9999"),
                           QStringLiteral("0"), bia.cartao, QString(), bia.teclado}));
    EXPECT_NE(sdk->LerPosicaoEmpregado(2), 0);
    EXPECT_NE(sdk->LerPosicaoEmpregado(-1), 0);
}

TEST_F(EmulatorBackendTest, EachListSendCanFailOnItsOwn)
{
    startEmulator(R"({"numeroSerie":"ls","falhas":[{"metodo":"EnviarListaExclusaoEmpregados","codigo":2,"vezes":1}]})");
    auto sdk = connectTo(QStringLiteral("ls"));
    sdk->InicializarListaEmpregados();
    include(*sdk, {QStringLiteral("A"),
                   QStringLiteral("12034567899"),
                   {},
                   {},
                   {},
                   QStringLiteral("A"),
                   QStringLiteral("0000"),
                   false});
    EXPECT_EQ(sdk->EnviarListaIndividualEmpregados(), 0);
    sdk->InicializarListaEmpregados();
    sdk->IncluirPisEmpregadoListaExclusao(u"12034567899");
    EXPECT_EQ(sdk->EnviarListaExclusaoEmpregados(), kSdkTimeout);
    EXPECT_EQ(readList(*sdk).size(), 1) << "the failed exclusion removed nobody";

    sdk->InicializarListaEmpregados();
    include(*sdk, {QStringLiteral("SEM PIS"), QString(), {}, {}, {}, {}, QStringLiteral("0000"), false});
    EXPECT_EQ(sdk->EnviarListaIndividualEmpregados(), kSdkErro) << "the clock refuses an employee without PIS";
}

TEST_F(EmulatorBackendTest, TemplatesTravelFromOneClockToAnother)
{
    startEmulator(QJsonArray{jsonObject(R"({"numeroSerie":"origem","empregados":[
            {"nome":"ANA","pis":"12034567899","digitais":["QU5BLTE=","QU5BLTI="]},
            {"nome":"BIA","pis":"10000000040","digitais":["QklBLTE="]},
            {"nome":"CAIO","pis":"10000000008"}]})"),
                             jsonObject(R"({"numeroSerie":"destino","empregados":[
            {"nome":"ANA","pis":"12034567899"},{"nome":"BIA","pis":"10000000040"},{"nome":"CAIO","pis":"10000000008"}]})")});
    auto origem = connectTo(QStringLiteral("origem"));

    // The employees with fingerprints, then their templates.
    origem->InicializarListaBio();
    ASSERT_EQ(origem->SolicitarListaBioEmpregados(), 0);
    std::vector<Templates> listed = readTemplates(*origem);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], (Templates{QStringLiteral("12034567899"), {}, {}}));
    EXPECT_EQ(listed[1].pis, QStringLiteral("10000000040"));

    origem->InicializarListaBio();
    for (const Templates& t : listed)
        EXPECT_EQ(origem->IncluirPisEmpregadoListaBio(u(t.pis)), 0);
    ASSERT_EQ(origem->SolicitarTemplatesListaBio(), 0);
    const std::vector<Templates> read = readTemplates(*origem);
    const std::vector<Templates> expected{
        {QStringLiteral("12034567899"), QStringLiteral("QU5BLTE="), QStringLiteral("QU5BLTI=")},
        {QStringLiteral("10000000040"), QStringLiteral("QklBLTE="), QString()}};
    EXPECT_EQ(read, expected);

    auto destino = connectTo(QStringLiteral("destino"));
    destino->InicializarListaBio();
    destino->IncluirEmpregadoListaBioDuasDigitais(u(read[0].pis), u(read[0].first), u(read[0].second));
    destino->IncluirEmpregadoListaBio(u(read[1].pis), u(read[1].first));
    ASSERT_EQ(destino->EnviarListaBioEmpregados(), 0);

    destino->InicializarListaBio();
    destino->IncluirPisEmpregadoListaBio(u"12034567899");
    destino->IncluirPisEmpregadoListaBio(u"10000000040");
    ASSERT_EQ(destino->SolicitarTemplatesListaBio(), 0);
    EXPECT_EQ(readTemplates(*destino), expected);

    // Exclusion answers with what it removed; afterwards the clock lists nobody with fingerprints.
    destino->InicializarListaBio();
    destino->IncluirPisEmpregadoListaBio(u"12034567899");
    destino->IncluirPisEmpregadoListaBio(u"10000000040");
    ASSERT_EQ(destino->EnviarListaBioExclusao(), 0);
    EXPECT_EQ(readTemplates(*destino), expected);
    ASSERT_EQ(destino->SolicitarListaBioEmpregados(), 0);
    EXPECT_EQ(destino->LerQtdeListaBio(), 0);
}

TEST_F(EmulatorBackendTest, TemplatesForAnUnknownEmployeeAreRefused)
{
    startEmulator(R"({"numeroSerie":"t","empregados":[{"nome":"ANA","pis":"12034567899"}]})");
    auto sdk = connectTo(QStringLiteral("t"));
    sdk->InicializarListaBio();
    sdk->IncluirEmpregadoListaBio(u"12034567899", u"QQ==");
    sdk->IncluirEmpregadoListaBio(u"10000000040", u"Qg==");
    EXPECT_EQ(sdk->EnviarListaBioEmpregados(), kSdkErro);
    sdk->InicializarListaBio();
    EXPECT_EQ(sdk->SolicitarListaBioEmpregados(), 0);
    EXPECT_EQ(sdk->LerQtdeListaBio(), 0) << "nothing of a refused send is kept";
}

TEST_F(EmulatorBackendTest, AguardandoTheFirstTimesThenTheTemplates)
{
    startEmulator(R"({"numeroSerie":"w","empregados":[{"nome":"ANA","pis":"12034567899","digitais":["QQ=="]}],
                   "falhas":[{"metodo":"SolicitarTemplatesListaBio","codigo":4,"vezes":2}]})");
    auto sdk = connectTo(QStringLiteral("w"));
    sdk->InicializarListaBio();
    sdk->IncluirPisEmpregadoListaBio(u"12034567899");
    std::vector<int> codes;
    int code = kSdkAguardando;
    while (code == kSdkAguardando && codes.size() < 10) {
        code = sdk->SolicitarTemplatesListaBio();
        codes.push_back(code);
    }
    EXPECT_EQ(codes, (std::vector<int>{4, 4, 0}));
    ASSERT_EQ(sdk->LerQtdeListaBio(), 1);
    sdk->LerPosicaoListaBio(0);
    EXPECT_EQ(sdk->LerTemplate(), u"QQ==");
}

TEST_F(EmulatorBackendTest, EmployerWrittenThenRead)
{
    startEmulator(R"({"numeroSerie":"emp","empregador":{"razaoSocial":"ANTIGA LTDA","cnpj":"11222333000181"}})");
    auto sdk = connectTo(QStringLiteral("emp"));
    ASSERT_EQ(sdk->SolicitarDadosEmpregador(), 0);
    EXPECT_EQ(sdk->LerRazaoSocial(), u"ANTIGA LTDA");

    struct Case {
        int tipo;
        const char16_t* cnpj;
        const char16_t* cpf;
    };
    for (const Case& c : {Case{1, u"11222333000181", u""}, Case{2, u"", u"52998224725"}}) {
        const std::u16string documento = c.tipo == 1 ? c.cnpj : c.cpf;
        EXPECT_EQ(sdk->DefinirLocal(u"Fábrica 2"), 0);
        EXPECT_EQ(sdk->DefinirEmpregador(u"Padaria Pão Quente", documento, u"0", c.tipo), 0);
        ASSERT_EQ(sdk->EnviarEmpregador(), 0);
        ASSERT_EQ(sdk->SolicitarDadosEmpregador(), 0);
        EXPECT_EQ(sdk->LerRazaoSocial(), u"Padaria Pão Quente");
        EXPECT_EQ(sdk->LerLocal(), u"Fábrica 2");
        EXPECT_EQ(sdk->LerCNPJ(), c.cnpj);
        EXPECT_EQ(sdk->LerCPF(), c.cpf);
        EXPECT_EQ(sdk->LerCEI(), u"0");
    }

    sdk->DefinirEmpregador(u"X", u"1", u"0", 9);
    EXPECT_EQ(sdk->EnviarEmpregador(), kSdkErro) << "a document type the clock does not know";
    ASSERT_EQ(sdk->SolicitarDadosEmpregador(), 0);
    EXPECT_EQ(sdk->LerRazaoSocial(), u"Padaria Pão Quente");
}
