#pragma once

// The methods of the clock component, each once: its name, its group, whether it asks the clock (a request that
// crosses the network) or reads what the last request brought (or fills a list to send), its result kind and its
// argument kinds. Plain C++ with no Qt.
//
// Everything that names a method takes it from here: the interface's typed calls (innerrepplus.h), the emulator
// client's dispatch and its read-ahead list (clock/backends/emulatorbackend.cpp), the emulator's handlers
// (emulator/clockstate.cpp, which answers the requests) and the test fakes (tests/clock/fakes.cpp). The 34 reads
// of the settings query are listed apart (kLeiturasConfiguracao, innerrepplus.h): one read per setting tag.
//
// A new method: one line of TOPDATA_METODOS below, its typed call in InnerRepPlusInterface and, if it asks the
// clock, its handler in the emulator (a test checks that each request has one). The emulator client serves a
// text read and a Solicitar… request without arguments by their kinds (EmulatorBackend::tratamentoPadrao); any
// other method needs a handler there.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace topdata {

// The kind of a result or an argument: a 32-bit integer, a COM Boolean, a wide string.
enum class Tipo { Numero, Booleano, Texto };

// Which part of the clock a method deals with.
enum class Grupo { Conexao, Identificacao, Configuracoes, Coleta, Empregados, Biometria, Empregador };

// Whether a call asks the clock or stays with the component.
enum class Via {
    Relogio,    // a request to the clock: the emulator answers it
    Componente, // reads the last answer, or sets what the next request sends
};

struct Metodo {
    std::string_view nome;
    Grupo grupo;
    Via via;
    Tipo resultado;
    std::array<Tipo, 9> argumentos{};
    std::size_t quantosArgumentos = 0;

    constexpr Metodo(std::string_view n, Grupo g, Via v, Tipo r, std::initializer_list<Tipo> args)
        : nome(n)
        , grupo(g)
        , via(v)
        , resultado(r)
        , quantosArgumentos(args.size())
    {
        std::size_t i = 0;
        for (const Tipo t : args)
            argumentos[i++] = t;
    }
};

// X(name, group, via, result, argument kinds...), in the order of the component's interface.
// clang-format off
#define TOPDATA_METODOS(X)                                                                                          \
    X(DefinirPortaComunicacao, Conexao, Componente, Numero, Numero)                                                 \
    X(DefinirParametrosComunicacao, Conexao, Relogio, Numero, Texto, Texto, Texto, Numero)                          \
    X(SolicitarInformacoesRep, Identificacao, Relogio, Numero)                                                      \
    X(LerVersaoFirmware, Identificacao, Componente, Texto)                                                          \
    X(LerModeloBiometrico, Identificacao, Componente, Texto)                                                        \
    X(LerStatusRep, Identificacao, Componente, Texto)                                                               \
    X(LerNumSerieRep, Identificacao, Componente, Texto)                                                             \
    X(SolicitarConfiguracoesRep, Configuracoes, Relogio, Numero)                                                    \
    X(SolicitarRegistroNsr, Coleta, Relogio, Numero, Numero)                                                        \
    X(LerStatusColeta, Coleta, Relogio, Numero)                                                                     \
    X(LerResultadoColeta, Coleta, Componente, Numero)                                                               \
    X(LerRegistroLinha, Coleta, Componente, Texto)                                                                  \
    X(InicializarListaEmpregados, Empregados, Componente, Numero)                                                   \
    X(IncluirEmpregadosLista, Empregados, Componente, Numero, Texto, Texto, Texto, Texto, Texto, Texto, Texto,      \
      Booleano, Booleano)                                                                                           \
    X(EnviarListaIndividualEmpregados, Empregados, Relogio, Numero)                                                 \
    X(IncluirPisEmpregadoListaExclusao, Empregados, Componente, Numero, Texto)                                      \
    X(EnviarListaExclusaoEmpregados, Empregados, Relogio, Numero)                                                   \
    X(SolicitarListaEmpregados, Empregados, Relogio, Numero)                                                        \
    X(LerQtdeEmpregados, Empregados, Componente, Numero)                                                            \
    X(LerPosicaoEmpregado, Empregados, Componente, Numero, Numero)                                                  \
    X(LerNome, Empregados, Componente, Texto)                                                                       \
    X(LerNomeExibicao, Empregados, Componente, Texto)                                                               \
    X(LerPis, Empregados, Componente, Texto)                                                                        \
    X(LerSenha, Empregados, Componente, Texto)                                                                      \
    X(LerVerificarBiometria, Empregados, Componente, Texto)                                                         \
    X(LerCartaoBarras, Empregados, Componente, Texto)                                                               \
    X(LerCartaoProx, Empregados, Componente, Texto)                                                                 \
    X(LerTeclado, Empregados, Componente, Texto)                                                                    \
    X(InicializarListaBio, Biometria, Componente, Numero)                                                           \
    X(SolicitarListaBioEmpregados, Biometria, Relogio, Numero)                                                      \
    X(LerQtdeListaBio, Biometria, Componente, Numero)                                                               \
    X(LerPosicaoListaBio, Biometria, Componente, Numero, Numero)                                                    \
    X(LerTemplate, Biometria, Componente, Texto)                                                                    \
    X(LerTemplate2, Biometria, Componente, Texto)                                                                   \
    X(IncluirPisEmpregadoListaBio, Biometria, Componente, Numero, Texto)                                            \
    X(SolicitarTemplatesListaBio, Biometria, Relogio, Numero)                                                       \
    X(EnviarListaBioExclusao, Biometria, Relogio, Numero)                                                           \
    X(IncluirEmpregadoListaBio, Biometria, Componente, Numero, Texto, Texto)                                        \
    X(IncluirEmpregadoListaBioDuasDigitais, Biometria, Componente, Numero, Texto, Texto, Texto)                     \
    X(EnviarListaBioEmpregados, Biometria, Relogio, Numero)                                                         \
    X(SolicitarDadosEmpregador, Empregador, Relogio, Numero)                                                        \
    X(LerRazaoSocial, Empregador, Componente, Texto)                                                                \
    X(LerLocal, Empregador, Componente, Texto)                                                                      \
    X(LerCNPJ, Empregador, Componente, Texto)                                                                       \
    X(LerCPF, Empregador, Componente, Texto)                                                                        \
    X(LerCEI, Empregador, Componente, Texto)                                                                        \
    X(DefinirLocal, Empregador, Componente, Numero, Texto)                                                          \
    X(DefinirEmpregador, Empregador, Componente, Numero, Texto, Texto, Texto, Numero)                               \
    X(EnviarEmpregador, Empregador, Relogio, Numero)
// clang-format on

// metodo::SolicitarRegistroNsr and so on: each method's row.
namespace metodo {
using enum Tipo;
using enum Grupo;
using enum Via;
#define TOPDATA_METODO_LINHA(nome_, grupo_, via_, resultado_, ...)                                                     \
    inline constexpr Metodo nome_{#nome_, grupo_, via_, resultado_, {__VA_ARGS__}};
TOPDATA_METODOS(TOPDATA_METODO_LINHA)
#undef TOPDATA_METODO_LINHA
} // namespace metodo

// Every method, in the order of the table.
inline constexpr Metodo kMetodos[] = {
#define TOPDATA_METODO_ITEM(nome_, ...) metodo::nome_,
    TOPDATA_METODOS(TOPDATA_METODO_ITEM)
#undef TOPDATA_METODO_ITEM
};

// The row of a method by name; null when the component has no such method.
constexpr const Metodo* procuraMetodo(std::string_view nome)
{
    for (const Metodo& m : kMetodos) {
        if (m.nome == nome)
            return &m;
    }
    return nullptr;
}

} // namespace topdata
