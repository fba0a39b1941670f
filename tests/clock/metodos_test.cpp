// The component's table of methods (component/metodos.h) against its typed interface (innerrepplus.h): every
// typed call names a method of the table, with the arguments the table gives it, and every method of the table
// has its typed call.

#include "component/innerrepplus.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace topdata;

namespace {

// Records each call and answers with the result kind the table gives the method (a number when it has none).
class Gravador final : public InnerRepPlusInterface {
public:
    struct Chamada {
        std::string metodo;
        std::vector<Tipo> argumentos;
    };
    std::vector<Chamada> chamadas;

    SdkValue invoke(std::string_view method, const std::vector<SdkArg>& args) override
    {
        Chamada c{std::string(method), {}};
        for (const SdkArg& a : args)
            c.argumentos.push_back(a.index() == 0 ? Tipo::Numero : a.index() == 1 ? Tipo::Booleano : Tipo::Texto);
        chamadas.push_back(std::move(c));
        const Metodo* m = procuraMetodo(method);
        if (m && m->resultado == Tipo::Texto)
            return std::u16string();
        return std::int32_t(0);
    }
};

TEST(Metodos, EveryTypedCallIsARowOfTheTableWithItsArguments)
{
    Gravador g;
    const std::u16string t;
    g.DefinirPortaComunicacao(1);
    g.DefinirParametrosComunicacao(t, t, t, 0);
    g.SolicitarInformacoesRep();
    g.LerVersaoFirmware();
    g.LerModeloBiometrico();
    g.LerStatusRep();
    g.LerNumSerieRep();
    g.SolicitarConfiguracoesRep();
    g.SolicitarRegistroNsr(1);
    g.LerStatusColeta();
    g.LerResultadoColeta();
    g.LerRegistroLinha();
    g.InicializarListaEmpregados();
    g.IncluirEmpregadosLista(t, t, t, t, t, t, t, false, false);
    g.EnviarListaIndividualEmpregados();
    g.IncluirPisEmpregadoListaExclusao(t);
    g.EnviarListaExclusaoEmpregados();
    g.SolicitarListaEmpregados();
    g.LerQtdeEmpregados();
    g.LerPosicaoEmpregado(0);
    g.LerNome();
    g.LerNomeExibicao();
    g.LerPis();
    g.LerSenha();
    g.LerVerificarBiometria();
    g.LerCartaoBarras();
    g.LerCartaoProx();
    g.LerTeclado();
    g.InicializarListaBio();
    g.SolicitarListaBioEmpregados();
    g.LerQtdeListaBio();
    g.LerPosicaoListaBio(0);
    g.LerTemplate();
    g.LerTemplate2();
    g.IncluirPisEmpregadoListaBio(t);
    g.SolicitarTemplatesListaBio();
    g.EnviarListaBioExclusao();
    g.IncluirEmpregadoListaBio(t, t);
    g.IncluirEmpregadoListaBioDuasDigitais(t, t, t);
    g.EnviarListaBioEmpregados();
    g.SolicitarDadosEmpregador();
    g.LerRazaoSocial();
    g.LerLocal();
    g.LerCNPJ();
    g.LerCPF();
    g.LerCEI();
    g.DefinirLocal(t);
    g.DefinirEmpregador(t, t, t, 1);
    g.EnviarEmpregador();

    std::set<std::string> chamados;
    for (const Gravador::Chamada& c : g.chamadas) {
        const Metodo* m = procuraMetodo(c.metodo);
        ASSERT_NE(m, nullptr) << c.metodo << " is not in the table";
        const std::vector<Tipo> esperados(m->argumentos.begin(), m->argumentos.begin() + m->quantosArgumentos);
        EXPECT_EQ(c.argumentos, esperados) << c.metodo;
        chamados.insert(c.metodo);
    }
    for (const Metodo& m : kMetodos)
        EXPECT_TRUE(chamados.contains(std::string(m.nome))) << m.nome << " has no typed call";
    EXPECT_EQ(chamados.size(), std::size(kMetodos)) << "a method named twice in the table";
}

// A read of a setting is not a method of the table: the settings' tags are their own list.
TEST(Metodos, SettingReadsAreTheirOwnList)
{
    for (const char* leitura : kLeiturasConfiguracao)
        EXPECT_EQ(procuraMetodo(leitura), nullptr) << leitura;
    EXPECT_EQ(etiquetaDaLeitura("LerNivelFFD"), "NivelFFD");
}

} // namespace
