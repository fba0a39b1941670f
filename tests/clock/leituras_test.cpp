// The reading operations: identification, settings and employer data.

#include "opsfixture.h"

namespace topdata::test {
namespace {

using Strings = std::vector<std::string>;

// The 34 setting elements in the order the record holds them (the component's list of their reads).
const QStringList kSettingTags = [] {
    // The tags come from the component's own list of reads, so the expected record and calls
    // follow a change of its order. A read such as LerNivelFFD gives the tag NivelFFD.
    QStringList tags;
    for (const char* leitura : kLeiturasConfiguracao) {
        const std::string_view etiqueta = etiquetaDaLeitura(leitura);
        tags << QString::fromLatin1(etiqueta.data(), qsizetype(etiqueta.size()));
    }
    return tags;
}();

// Scripts a clock that answers the identification reads; the request itself gets a code only in
// the tests that need a failing one. The empty LerModeloBiometrico shows that an empty answer
// still yields its pair of tags.
class Identificacao : public ClockOpsTest {
protected:
    void SetUp() override
    {
        rep.always("LerVersaoFirmware", u"0008.0000.0042");
        rep.always("LerModeloBiometrico", u"");
        rep.always("LerStatusRep", u"Ok");
        rep.always("LerNumSerieRep", u"00004003650006812");
    }
    const Strings reads = {"SolicitarInformacoesRep", "LerVersaoFirmware", "LerModeloBiometrico", "LerStatusRep",
                           "LerNumSerieRep"};
};

TEST_F(Identificacao, BuildsTheRecordInItsOrder)
{
    ASSERT_TRUE(run(&TfTopData::SolicitaInformacaoRep));
    EXPECT_EQ(top.Resultado, "<VersaoFirmware>0008.0000.0042</VersaoFirmware><ModeloBiometrico></ModeloBiometrico>"
                             "<StatusRep>Ok</StatusRep><NumSerieRep>00004003650006812</NumSerieRep>");
    EXPECT_EQ(ExtraiTag(top.Resultado, QStringLiteral("NumSerieRep")), "00004003650006812");
    EXPECT_EQ(work(), reads);
}

TEST_F(Identificacao, FailedRequestStillMakesEveryRead)
{
    // Code 2 becomes "Timeout", which replaces the record, yet the reads are still made and their
    // values lost.
    rep.always("SolicitarInformacoesRep", std::int32_t(2));
    EXPECT_FALSE(run(&TfTopData::SolicitaInformacaoRep));
    EXPECT_EQ(top.Resultado, "Timeout");
    EXPECT_EQ(work(), reads);
}

TEST_F(Identificacao, ReadFailingAfterAFailedRequestGivesExcecao)
{
    rep.always("SolicitarInformacoesRep", std::int32_t(1));
    // The exception outranks the request's code: Resultado ends as the exception word, not as a
    // word for code 1.
    rep.throwOnCall("LerStatusRep");
    EXPECT_FALSE(run(&TfTopData::SolicitaInformacaoRep));
    EXPECT_EQ(top.Resultado, QString::fromUtf8("Exceção"));
}

class Configuracoes : public ClockOpsTest {
protected:
    void SetUp() override
    {
        // Each setting answers with a value of its own, the passwords included.
        for (const QString& tag : kSettingTags)
            rep.always(("Ler" + tag).toStdString(), ("v-" + tag).toStdU16String());
        // This must follow the loop, which has already scripted a value for this tag; the later
        // answer replaces it. expectedRecord makes the same exception, so an empty setting is
        // covered too.
        rep.always("LerFimHorarioVerao", u"");
    }
    // Rebuilds the record from the tags and their scripted answers, so NivelFFD is expected to
    // hold "v-NivelFFD". A missing or reordered setting makes the whole text differ.
    QString expectedRecord() const
    {
        QString r;
        for (const QString& tag : kSettingTags)
            r += "<" + tag + ">" + (tag == "FimHorarioVerao" ? QString() : "v-" + tag) + "</" + tag + ">";
        return r;
    }
    Strings expectedCalls() const
    {
        Strings calls = {"SolicitarConfiguracoesRep"};
        for (const QString& tag : kSettingTags)
            calls.push_back(("Ler" + tag).toStdString());
        return calls;
    }
};

TEST_F(Configuracoes, ReadsTheThirtyFourSettingsIntoOneRecord)
{
    ASSERT_TRUE(run(&TfTopData::SolicitaConfiguracoes));
    EXPECT_EQ(top.Resultado, expectedRecord());
    EXPECT_EQ(work(), expectedCalls());
    EXPECT_EQ(ExtraiTag(top.Resultado, QStringLiteral("senhabiometria")), "v-SenhaBiometria");
}

TEST_F(Configuracoes, CodeOutsideTheNamedOnesKeepsTheRecord)
{
    // Code 7 has no result word of its own, so the call returns false but leaves the record that
    // was read in Resultado.
    rep.always("SolicitarConfiguracoesRep", std::int32_t(7));
    EXPECT_FALSE(run(&TfTopData::SolicitaConfiguracoes));
    EXPECT_EQ(top.Resultado, expectedRecord());
}

TEST_F(Configuracoes, TimeoutStillReadsEverySetting)
{
    rep.always("SolicitarConfiguracoesRep", std::int32_t(2));
    EXPECT_FALSE(run(&TfTopData::SolicitaConfiguracoes));
    EXPECT_EQ(top.Resultado, "Timeout");
    EXPECT_EQ(work(), expectedCalls());
}

TEST_F(Configuracoes, NeitherShowsNorPassesOnThePasswords)
{
    ASSERT_TRUE(run(&TfTopData::SolicitaConfiguracoes));
    // The scripted answers are "v-" plus the tag, so SenhaBiometria answers "v-SenhaBiometria".
    // Finding "v-Senha" in the journal would mean that a password had reached one of the fakes
    // that write there.
    for (const auto& entry : journal)
        EXPECT_EQ(entry.find("v-Senha"), std::string::npos) << entry;
    EXPECT_EQ(view.caption, "Aguarde..");
    EXPECT_TRUE(host.panelTexts.isEmpty());
}

class Empregador : public ClockOpsTest {
protected:
    void SetUp() override
    {
        rep.always("LerRazaoSocial", u"Padaria Pão Quente LTDA");
        rep.always("LerLocal", u"Rua A, 10");
        rep.always("LerCNPJ", u"12345678000195");
        rep.always("LerCPF", u"");
        rep.always("LerCEI", u"0");
    }
    const Strings reads = {"SolicitarDadosEmpregador", "LerRazaoSocial", "LerLocal", "LerCNPJ", "LerCPF", "LerCEI"};
    // Sends fixed data except for the type and the CEI, the two values whose conversion the tests
    // vary.
    bool envia(const QString& tipo, const QString& cei)
    {
        return top.EnviaEmpresa(kIp, kPorta, kCpf, kChave, QStringLiteral("Empresa Nova"), QStringLiteral("Filial 2"),
                                tipo, QStringLiteral("12345678000195"), cei, 5000);
    }
};

TEST_F(Empregador, ReadsTheFiveValuesIntoOneRecord)
{
    ASSERT_TRUE(run(&TfTopData::SolicitaEmpregador));
    EXPECT_EQ(top.Resultado, QString::fromUtf8("<RazaoSocial>Padaria Pão Quente LTDA</RazaoSocial><Local>Rua A, 10"
                                               "</Local><CNPJ>12345678000195</CNPJ><CPF></CPF><CEI>0</CEI>"));
    EXPECT_EQ(work(), reads);
}

TEST_F(Empregador, RepousoAfterEveryRead)
{
    rep.always("SolicitarDadosEmpregador", std::int32_t(3));
    EXPECT_FALSE(run(&TfTopData::SolicitaEmpregador));
    EXPECT_EQ(top.Resultado, "Repouso");
    EXPECT_EQ(work(), reads);
}

TEST_F(Empregador, SendsTheEmployerData)
{
    // A stale text is put in first, so the empty Resultado afterwards proves that a successful
    // send clears it.
    top.Resultado = QStringLiteral("velho");
    ASSERT_TRUE(envia(QStringLiteral("1"), QStringLiteral("123456789012")));
    EXPECT_EQ(top.Resultado, QString());
    EXPECT_EQ(work(), (Strings{"DefinirLocal", "DefinirEmpregador", "EnviarEmpregador"}));
    EXPECT_EQ(qtext(rep.callsOf("DefinirLocal").at(0).args.at(0)), "Filial 2");
    const auto args = rep.callsOf("DefinirEmpregador").at(0).args;
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(qtext(args[0]), "Empresa Nova");
    EXPECT_EQ(qtext(args[1]), "12345678000195");
    EXPECT_EQ(qtext(args[2]), "123456789012");
    EXPECT_EQ(number(args[3]), 1);
}

TEST_F(Empregador, EmptyCeiGoesAsZeroAndBlanksAsTheyAre)
{
    // Only a CEI of no characters is replaced by "0"; three blanks are not trimmed, so they do not
    // count as empty.
    ASSERT_TRUE(envia(QStringLiteral("2"), QString()));
    ASSERT_TRUE(envia(QStringLiteral("2"), QStringLiteral("   ")));
    const auto calls = rep.callsOf("DefinirEmpregador");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(qtext(calls[0].args.at(2)), "0");
    EXPECT_EQ(qtext(calls[1].args.at(2)), "   ");
    EXPECT_EQ(number(calls[0].args.at(3)), 2);
}

TEST_F(Empregador, TypeThatIsNotAWholeNumberGivesExcecaoAfterTheLocal)
{
    // A type is refused unless it is ASCII digits with at most one leading minus, within range:
    // 99999999999 is too large for 32 bits, and U+0661 is a digit outside ASCII. DefinirLocal runs
    // before the conversion, so it is counted once while the two later calls are not made.
    for (const QString& tipo :
         {QString(), QStringLiteral("CNPJ"), QStringLiteral("1.5"), QStringLiteral("99999999999"), QStringLiteral("1 "),
          QStringLiteral(" 1"), QStringLiteral("+1"), QStringLiteral("-"), QStringLiteral("--1"), QStringLiteral("1-"),
          QStringLiteral("0x1"), QStringLiteral("1\n"), QStringView(u"\u0661").toString()}) {
        // New fakes for each text start the counts at zero; with shared ones DefinirLocal would be
        // counted 1, 2, 3 and so on.
        Journal j;
        FakeRep r(j);
        FakeView v(j);
        TfTopData t(v, r.factory());
        EXPECT_FALSE(t.EnviaEmpresa(kIp, kPorta, kCpf, kChave, "E", "L", tipo, "1", "", 5000)) << tipo.toStdString();
        EXPECT_EQ(t.Resultado, QString::fromUtf8("Exceção"));
        EXPECT_EQ(r.count("DefinirLocal"), 1);
        EXPECT_EQ(r.count("DefinirEmpregador"), 0);
        EXPECT_EQ(r.count("EnviarEmpregador"), 0);
    }
}

TEST_F(Empregador, TypeWithALeadingMinusOrLeadingZerosIsAWholeNumber)
{
    // A negative type is passed on, not refused, and leading zeros do not change the number: "007"
    // goes as 7.
    ASSERT_TRUE(envia(QStringLiteral("-1"), QString()));
    ASSERT_TRUE(envia(QStringLiteral("007"), QString()));
    const auto calls = rep.callsOf("DefinirEmpregador");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(number(calls[0].args.at(3)), -1);
    EXPECT_EQ(number(calls[1].args.at(3)), 7);
}

TEST_F(Empregador, OnlyTheSendCodeCounts)
{
    rep.always("DefinirLocal", std::int32_t(1));
    rep.always("DefinirEmpregador", std::int32_t(1));
    // Both sends get code 1 from the two calls before the send, yet the first succeeds because
    // EnviarEmpregador answers 0; its second answer, 2, gives "Timeout".
    rep.queue("EnviarEmpregador", {std::int32_t(0), std::int32_t(2)});
    EXPECT_TRUE(envia(QStringLiteral("1"), QString()));
    EXPECT_FALSE(envia(QStringLiteral("1"), QString()));
    EXPECT_EQ(top.Resultado, "Timeout");
}

} // namespace
} // namespace topdata::test
