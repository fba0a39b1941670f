#pragma once

// The clock maker's automation component, as the rest of the system sees it.
//
// Plain C++ with no Qt, so the Windows COM backend builds with a bare cross compiler.
// Every method of the component's default interface is listed below with its name and
// argument order; each one forwards to the single virtual `invoke`, which a backend
// implements (COM late binding by name, the emulator's TCP protocol, a test fake).
// Text crosses the interface as UTF-16, as the component's wide strings do.
//
// A failing call raises SdkError; the clock window's operations turn it into "Exceção".

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace topdata {

// CLSID and IID of the registered component (coclass InnerRepPlusSDK, interface InnerRepPlusInterface).
inline constexpr const char* kInnerRepPlusClsid = "{1287E41C-9673-8D92-BB32-3827938DF232}";
inline constexpr const char* kInnerRepPlusIid = "{1287E41C-9673-8D92-BB32-3827938DF235}";

// Result codes of the request and send methods.
enum SdkCode : std::int32_t {
    kSdkOk = 0,
    kSdkErro = 1,
    kSdkTimeout = 2,
    kSdkRepouso = 3,
    kSdkAguardando = 4,
    kSdkCpfInvalido = 6, // DefinirParametrosComunicacao refused the responsible person's CPF
};

class SdkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error; // message in UTF-8
};

// One argument of a call: a 32-bit integer, a COM Boolean or a wide string.
using SdkArg = std::variant<std::int32_t, bool, std::u16string>;
// The result of a call: a 32-bit integer or a wide string.
using SdkValue = std::variant<std::int32_t, std::u16string>;

class InnerRepPlusInterface {
public:
    virtual ~InnerRepPlusInterface() = default;

    // Calls one method of the component by name. Raises SdkError on any failure.
    virtual SdkValue invoke(std::string_view method, const std::vector<SdkArg>& args) = 0;

    // --- connection set-up
    std::int32_t DefinirPortaComunicacao(std::int32_t porta) { return i("DefinirPortaComunicacao", {porta}); }
    std::int32_t DefinirParametrosComunicacao(const std::u16string& cpfResponsavel, const std::u16string& ipAddress,
                                              const std::u16string& chaveComunicacao, std::int32_t desativarPing)
    {
        return i("DefinirParametrosComunicacao", {cpfResponsavel, ipAddress, chaveComunicacao, desativarPing});
    }

    // --- identification
    std::int32_t SolicitarInformacoesRep() { return i("SolicitarInformacoesRep"); }
    std::u16string LerVersaoFirmware() { return s("LerVersaoFirmware"); }
    std::u16string LerModeloBiometrico() { return s("LerModeloBiometrico"); }
    std::u16string LerStatusRep() { return s("LerStatusRep"); }
    std::u16string LerNumSerieRep() { return s("LerNumSerieRep"); }

    // --- settings: one request, then 34 reads, each named Ler + the setting's tag
    std::int32_t SolicitarConfiguracoesRep() { return i("SolicitarConfiguracoesRep"); }
    std::u16string LerConfiguracao(std::string_view readMethod) { return s(readMethod); }

    // --- punch records
    std::int32_t SolicitarRegistroNsr(std::int32_t nsrSolicitado) { return i("SolicitarRegistroNsr", {nsrSolicitado}); }
    std::int32_t LerStatusColeta() { return i("LerStatusColeta"); }
    std::int32_t LerResultadoColeta() { return i("LerResultadoColeta"); }
    std::u16string LerRegistroLinha() { return s("LerRegistroLinha"); }

    // --- employee lists
    std::int32_t InicializarListaEmpregados() { return i("InicializarListaEmpregados"); }
    std::int32_t IncluirEmpregadosLista(const std::u16string& nome, const std::u16string& pis,
                                        const std::u16string& cartao, const std::u16string& cartaoProx,
                                        const std::u16string& teclado, const std::u16string& nomeExibicao,
                                        const std::u16string& senha, bool verificaBiometria, bool duplaVerificacao)
    {
        return i("IncluirEmpregadosLista",
                 {nome, pis, cartao, cartaoProx, teclado, nomeExibicao, senha, verificaBiometria, duplaVerificacao});
    }
    std::int32_t EnviarListaIndividualEmpregados() { return i("EnviarListaIndividualEmpregados"); }
    std::int32_t IncluirPisEmpregadoListaExclusao(const std::u16string& pis)
    {
        return i("IncluirPisEmpregadoListaExclusao", {pis});
    }
    std::int32_t EnviarListaExclusaoEmpregados() { return i("EnviarListaExclusaoEmpregados"); }
    std::int32_t SolicitarListaEmpregados() { return i("SolicitarListaEmpregados"); }
    std::int32_t LerQtdeEmpregados() { return i("LerQtdeEmpregados"); }
    std::int32_t LerPosicaoEmpregado(std::int32_t index) { return i("LerPosicaoEmpregado", {index}); }
    std::u16string LerNome() { return s("LerNome"); }
    std::u16string LerNomeExibicao() { return s("LerNomeExibicao"); }
    std::u16string LerPis() { return s("LerPis"); }
    std::u16string LerSenha() { return s("LerSenha"); }
    std::u16string LerVerificarBiometria() { return s("LerVerificarBiometria"); }
    std::u16string LerCartaoBarras() { return s("LerCartaoBarras"); }
    std::u16string LerCartaoProx() { return s("LerCartaoProx"); }
    std::u16string LerTeclado() { return s("LerTeclado"); }

    // --- fingerprint templates
    std::int32_t InicializarListaBio() { return i("InicializarListaBio"); }
    std::int32_t SolicitarListaBioEmpregados() { return i("SolicitarListaBioEmpregados"); }
    std::int32_t LerQtdeListaBio() { return i("LerQtdeListaBio"); }
    std::int32_t LerPosicaoListaBio(std::int32_t posicaoLista) { return i("LerPosicaoListaBio", {posicaoLista}); }
    std::u16string LerTemplate() { return s("LerTemplate"); }
    std::u16string LerTemplate2() { return s("LerTemplate2"); }
    std::int32_t IncluirPisEmpregadoListaBio(const std::u16string& pis)
    {
        return i("IncluirPisEmpregadoListaBio", {pis});
    }
    std::int32_t SolicitarTemplatesListaBio() { return i("SolicitarTemplatesListaBio"); }
    std::int32_t EnviarListaBioExclusao() { return i("EnviarListaBioExclusao"); }
    std::int32_t IncluirEmpregadoListaBio(const std::u16string& pis, const std::u16string& templ)
    {
        return i("IncluirEmpregadoListaBio", {pis, templ});
    }
    std::int32_t IncluirEmpregadoListaBioDuasDigitais(const std::u16string& pis, const std::u16string& template1,
                                                      const std::u16string& template2)
    {
        return i("IncluirEmpregadoListaBioDuasDigitais", {pis, template1, template2});
    }
    std::int32_t EnviarListaBioEmpregados() { return i("EnviarListaBioEmpregados"); }

    // --- employer data
    std::int32_t SolicitarDadosEmpregador() { return i("SolicitarDadosEmpregador"); }
    std::u16string LerRazaoSocial() { return s("LerRazaoSocial"); }
    std::u16string LerLocal() { return s("LerLocal"); }
    std::u16string LerCNPJ() { return s("LerCNPJ"); }
    std::u16string LerCPF() { return s("LerCPF"); }
    std::u16string LerCEI() { return s("LerCEI"); }
    std::int32_t DefinirLocal(const std::u16string& local) { return i("DefinirLocal", {local}); }
    std::int32_t DefinirEmpregador(const std::u16string& razaoSocial, const std::u16string& cnpj_cpf,
                                   const std::u16string& cei, std::int32_t tipoIdentificador)
    {
        return i("DefinirEmpregador", {razaoSocial, cnpj_cpf, cei, tipoIdentificador});
    }
    std::int32_t EnviarEmpregador() { return i("EnviarEmpregador"); }

private:
    std::int32_t i(std::string_view method, const std::vector<SdkArg>& args = {})
    {
        SdkValue v = invoke(method, args);
        if (auto* n = std::get_if<std::int32_t>(&v))
            return *n;
        throw SdkError(std::string(method) + ": the component returned text where a number was expected");
    }
    std::u16string s(std::string_view method, const std::vector<SdkArg>& args = {})
    {
        SdkValue v = invoke(method, args);
        if (auto* t = std::get_if<std::u16string>(&v))
            return std::move(*t);
        throw SdkError(std::string(method) + ": the component returned a number where text was expected");
    }
};

// The 34 read methods of the settings query, in the order their elements appear in the record.
// Each element's tag is the method's name without its leading "Ler".
inline constexpr const char* kLeiturasConfiguracao[34] = {
    "LerInicioHorarioVerao",
    "LerFimHorarioVerao",
    "LerFormatoCartaoBarras",
    "LerNumDigitosFixos",
    "LerFormatoCartaoProx",
    "LerSenhaComunicacao",
    "LerSenhaBiometria",
    "LerSenhaPendrive",
    "LerGatewayRep",
    "LerMascaraRede",
    "LerPorta",
    "LerPortaServidorRep",
    "LerRepIniciaConexao",
    "LerTempoConexaoEspera",
    "LerIpServidor",
    "LerIntervaloConexao",
    "LerHostHabilitado",
    "LerDNS",
    "LerHostDNS",
    "LerCapturaAdaptativa",
    "LerFiltroDigitalLatente",
    "LerNivelSegIdentificacao",
    "LerTimeOutCaptura",
    "LerNivelSegVerificacao",
    "LerNivelLFD",
    "LerNivelSegIdentificacaoLC",
    "LerTimeOutCapturaLC",
    "LerDedoDuplicado",
    "LerNivelSegIdentificacaoLM",
    "LerNivelSegVerificacaoLM",
    "LerTimeOutCapturaLM",
    "LerDedoDuplicadoLM",
    "LerAdvancedMatchine",
    "LerNivelFFD",
};

} // namespace topdata
