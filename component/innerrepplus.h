#pragma once

// The clock maker's automation component, as the rest of the system sees it.
//
// Plain C++ with no Qt, so the Windows COM backend builds with a bare cross compiler.
// Every method of the component's default interface is named once, with its kinds, in metodos.h;
// below each has a typed call in the component's argument order, which forwards to the single
// virtual `invoke`, which a backend implements (COM late binding by name, the emulator's TCP
// protocol, a test fake).
// Text crosses the interface as UTF-16, as the component's wide strings do.
//
// A failing call raises SdkError; the clock window's operations turn it into "Exceção".

#include "component/metodos.h"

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

// Result codes of the request and send methods (and "code" of every answer of the emulator's protocol).
enum SdkCode : std::int32_t {
    kSdkOk = 0,
    kSdkErro = 1,
    kSdkTimeout = 2,
    kSdkRepouso = 3,
    kSdkAguardando = 4,
    kSdkCpfInvalido = 6, // DefinirParametrosComunicacao refused the responsible person's CPF
};

// Collection status, as LerStatusColeta gives it after SolicitarRegistroNsr (and "status" of a record answer of
// the emulator's protocol).
enum StatusColeta : std::int32_t {
    kColetaNaoPronto = 1,    // any status below kColetaPronto: not ready yet
    kColetaPronto = 2,       // the record is ready
    kColetaUltimo = 3,       // the last record the clock holds is ready
    kColetaSemRegistros = 4, // nothing at or above the NSR: the collection is over
    kColetaSemEsseNsr = 5,   // no record with that NSR (a gap)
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
    std::int32_t DefinirPortaComunicacao(std::int32_t porta) { return i(metodo::DefinirPortaComunicacao, {porta}); }
    std::int32_t DefinirParametrosComunicacao(const std::u16string& cpfResponsavel, const std::u16string& ipAddress,
                                              const std::u16string& chaveComunicacao, std::int32_t desativarPing)
    {
        return i(metodo::DefinirParametrosComunicacao, {cpfResponsavel, ipAddress, chaveComunicacao, desativarPing});
    }

    // --- identification
    std::int32_t SolicitarInformacoesRep() { return i(metodo::SolicitarInformacoesRep); }
    std::u16string LerVersaoFirmware() { return s(metodo::LerVersaoFirmware); }
    std::u16string LerModeloBiometrico() { return s(metodo::LerModeloBiometrico); }
    std::u16string LerStatusRep() { return s(metodo::LerStatusRep); }
    std::u16string LerNumSerieRep() { return s(metodo::LerNumSerieRep); }

    // --- settings: one request, then 34 reads, each named Ler + the setting's tag
    std::int32_t SolicitarConfiguracoesRep() { return i(metodo::SolicitarConfiguracoesRep); }
    std::u16string LerConfiguracao(std::string_view readMethod) { return s(readMethod); }

    // --- punch records
    std::int32_t SolicitarRegistroNsr(std::int32_t nsrSolicitado)
    {
        return i(metodo::SolicitarRegistroNsr, {nsrSolicitado});
    }
    std::int32_t LerStatusColeta() { return i(metodo::LerStatusColeta); }
    std::int32_t LerResultadoColeta() { return i(metodo::LerResultadoColeta); }
    std::u16string LerRegistroLinha() { return s(metodo::LerRegistroLinha); }

    // --- employee lists
    std::int32_t InicializarListaEmpregados() { return i(metodo::InicializarListaEmpregados); }
    std::int32_t IncluirEmpregadosLista(const std::u16string& nome, const std::u16string& pis,
                                        const std::u16string& cartao, const std::u16string& cartaoProx,
                                        const std::u16string& teclado, const std::u16string& nomeExibicao,
                                        const std::u16string& senha, bool verificaBiometria, bool duplaVerificacao)
    {
        return i(metodo::IncluirEmpregadosLista,
                 {nome, pis, cartao, cartaoProx, teclado, nomeExibicao, senha, verificaBiometria, duplaVerificacao});
    }
    std::int32_t EnviarListaIndividualEmpregados() { return i(metodo::EnviarListaIndividualEmpregados); }
    std::int32_t IncluirPisEmpregadoListaExclusao(const std::u16string& pis)
    {
        return i(metodo::IncluirPisEmpregadoListaExclusao, {pis});
    }
    std::int32_t EnviarListaExclusaoEmpregados() { return i(metodo::EnviarListaExclusaoEmpregados); }
    std::int32_t SolicitarListaEmpregados() { return i(metodo::SolicitarListaEmpregados); }
    std::int32_t LerQtdeEmpregados() { return i(metodo::LerQtdeEmpregados); }
    std::int32_t LerPosicaoEmpregado(std::int32_t index) { return i(metodo::LerPosicaoEmpregado, {index}); }
    std::u16string LerNome() { return s(metodo::LerNome); }
    std::u16string LerNomeExibicao() { return s(metodo::LerNomeExibicao); }
    std::u16string LerPis() { return s(metodo::LerPis); }
    std::u16string LerSenha() { return s(metodo::LerSenha); }
    std::u16string LerVerificarBiometria() { return s(metodo::LerVerificarBiometria); }
    std::u16string LerCartaoBarras() { return s(metodo::LerCartaoBarras); }
    std::u16string LerCartaoProx() { return s(metodo::LerCartaoProx); }
    std::u16string LerTeclado() { return s(metodo::LerTeclado); }

    // --- fingerprint templates
    std::int32_t InicializarListaBio() { return i(metodo::InicializarListaBio); }
    std::int32_t SolicitarListaBioEmpregados() { return i(metodo::SolicitarListaBioEmpregados); }
    std::int32_t LerQtdeListaBio() { return i(metodo::LerQtdeListaBio); }
    std::int32_t LerPosicaoListaBio(std::int32_t posicaoLista) { return i(metodo::LerPosicaoListaBio, {posicaoLista}); }
    std::u16string LerTemplate() { return s(metodo::LerTemplate); }
    std::u16string LerTemplate2() { return s(metodo::LerTemplate2); }
    std::int32_t IncluirPisEmpregadoListaBio(const std::u16string& pis)
    {
        return i(metodo::IncluirPisEmpregadoListaBio, {pis});
    }
    std::int32_t SolicitarTemplatesListaBio() { return i(metodo::SolicitarTemplatesListaBio); }
    std::int32_t EnviarListaBioExclusao() { return i(metodo::EnviarListaBioExclusao); }
    std::int32_t IncluirEmpregadoListaBio(const std::u16string& pis, const std::u16string& templ)
    {
        return i(metodo::IncluirEmpregadoListaBio, {pis, templ});
    }
    std::int32_t IncluirEmpregadoListaBioDuasDigitais(const std::u16string& pis, const std::u16string& template1,
                                                      const std::u16string& template2)
    {
        return i(metodo::IncluirEmpregadoListaBioDuasDigitais, {pis, template1, template2});
    }
    std::int32_t EnviarListaBioEmpregados() { return i(metodo::EnviarListaBioEmpregados); }

    // --- employer data
    std::int32_t SolicitarDadosEmpregador() { return i(metodo::SolicitarDadosEmpregador); }
    std::u16string LerRazaoSocial() { return s(metodo::LerRazaoSocial); }
    std::u16string LerLocal() { return s(metodo::LerLocal); }
    std::u16string LerCNPJ() { return s(metodo::LerCNPJ); }
    std::u16string LerCPF() { return s(metodo::LerCPF); }
    std::u16string LerCEI() { return s(metodo::LerCEI); }
    std::int32_t DefinirLocal(const std::u16string& local) { return i(metodo::DefinirLocal, {local}); }
    std::int32_t DefinirEmpregador(const std::u16string& razaoSocial, const std::u16string& cnpj_cpf,
                                   const std::u16string& cei, std::int32_t tipoIdentificador)
    {
        return i(metodo::DefinirEmpregador, {razaoSocial, cnpj_cpf, cei, tipoIdentificador});
    }
    std::int32_t EnviarEmpregador() { return i(metodo::EnviarEmpregador); }

private:
    std::int32_t i(const Metodo& metodo, const std::vector<SdkArg>& args = {}) { return i(metodo.nome, args); }
    std::u16string s(const Metodo& metodo, const std::vector<SdkArg>& args = {}) { return s(metodo.nome, args); }
    std::int32_t i(std::string_view method, const std::vector<SdkArg>& args = {})
    {
        SdkValue v = invoke(method, args);
        if (auto* n = std::get_if<std::int32_t>(&v))
            return *n;
        throw SdkError(std::string(method) + ": o componente devolveu um texto onde se esperava um número");
    }
    std::u16string s(std::string_view method, const std::vector<SdkArg>& args = {})
    {
        SdkValue v = invoke(method, args);
        if (auto* t = std::get_if<std::u16string>(&v))
            return std::move(*t);
        throw SdkError(std::string(method) + ": o componente devolveu um número onde se esperava um texto");
    }
};

// The 34 read methods of the settings query, in the order their elements appear in the record: the one list of
// the settings' tags. Each element's tag is the method's name without its leading "Ler" (etiquetaDaLeitura); the
// emulator answers by these tags and the clock window's record names its elements by them.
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

// Whether a firmware version (LerVersaoFirmware, "0005.0002" or "5.02") is a Portaria 671 model's: its first digit
// is 5 to 9. The rule the utility and the emulator both apply.
constexpr bool ehFirmwarePortaria671(std::u16string_view versao)
{
    for (const char16_t c : versao) {
        if (c >= u'0' && c <= u'9')
            return c >= u'5';
    }
    return false;
}

// The tag of a read method of kLeiturasConfiguracao: "LerNivelFFD" -> "NivelFFD".
constexpr std::string_view etiquetaDaLeitura(std::string_view leitura)
{
    return leitura.substr(3);
}

} // namespace topdata
