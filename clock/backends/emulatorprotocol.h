#pragma once

// The words of the emulator protocol (emulator/PROTOCOL.md), shared by its two ends: the emulator client of the
// clock component (clock/backends/emulatorbackend.cpp) and the emulator `emulador-rep` (emulator/). Each key
// and method name is written here once; neither end spells one of its own.
//
// The emulator sees this header alone of the clock layer, and the component's interface (see
// emulator/CMakeLists.txt): it holds only Qt Core strings and integers.

#include "component/innerrepplus.h"

#include <QString>

namespace topdata::protocolo {

// --- keys every request and answer carry
inline const QString kOp = QStringLiteral("op");     // request: the component method that makes it
inline const QString kId = QStringLiteral("id");     // request and answer: the answer echoes the request's
inline const QString kCode = QStringLiteral("code"); // answer: the method's result code
inline const QString kErro = QStringLiteral("erro"); // answer: why a request was refused, for the log

// --- methods ("op"): the name of the component method that makes the request, from the component's table of its
// methods (component/metodos.h), where each is written once; the ones that reach the emulator are those whose `via`
// is Via::Relogio.
inline QString op(const Metodo& metodo)
{
    return QString::fromLatin1(metodo.nome.data(), qsizetype(metodo.nome.size()));
}

// --- arguments of the requests
inline const QString kCpf = QStringLiteral("cpf");         // DefinirParametrosComunicacao
inline const QString kChave = QStringLiteral("chave");     // DefinirParametrosComunicacao
inline const QString kNsr = QStringLiteral("nsr");         // SolicitarRegistroNsr, LerStatusColeta; a record read ahead
inline const QString kLeitura = QStringLiteral("leitura"); // SolicitarRegistroNsr: records to read ahead
inline const QString kEmpregados = QStringLiteral("empregados"); // EnviarListaIndividualEmpregados
inline const QString kPis = QStringLiteral("pis");               // the list of PIS; an entry's PIS
inline const QString kDigitais = QStringLiteral("digitais");     // EnviarListaBioEmpregados
// An entry of "empregados"
inline const QString kNome = QStringLiteral("nome");
inline const QString kCartao = QStringLiteral("cartao");
inline const QString kCartaoProx = QStringLiteral("cartaoProx");
inline const QString kTeclado = QStringLiteral("teclado");
inline const QString kNomeExibicao = QStringLiteral("nomeExibicao");
inline const QString kSenha = QStringLiteral("senha");
inline const QString kVerificaBiometria = QStringLiteral("verificaBiometria");
inline const QString kDuplaVerificacao = QStringLiteral("duplaVerificacao");
// An entry of "digitais", besides its "pis"
inline const QString kTemplate = QStringLiteral("template");
inline const QString kTemplate2 = QStringLiteral("template2");
// EnviarEmpregador
inline const QString kRazaoSocial = QStringLiteral("razaoSocial");
inline const QString kLocal = QStringLiteral("local");
inline const QString kDocumento = QStringLiteral("documento");
inline const QString kCei = QStringLiteral("cei");
inline const QString kTipo = QStringLiteral("tipo"); // 1 CNPJ, 2 CPF

// --- values of the answers
inline const QString kValores = QStringLiteral("valores");     // the named values of a Solicitar… answer
inline const QString kLista = QStringLiteral("lista");         // the entries of a list answer, each named values
inline const QString kStatus = QStringLiteral("status");       // a record answer's collection status
inline const QString kResultado = QStringLiteral("resultado"); // a record answer's result
inline const QString kLinha = QStringLiteral("linha");         // a record answer's AFD line
inline const QString kSeguintes = QStringLiteral("seguintes"); // the records read ahead

// Names of the values in "valores" and "lista": the component's read method without its "Ler" ("LerPis" reads
// "Pis"). The client reads them all by that rule; the emulator names a value by its read method (valorDe), or by
// one of the constants below, kept for the values it already named so.
inline QString valorDe(const Metodo& leitura)
{
    return op(leitura).mid(3);
}
namespace valor {
inline const QString kVersaoFirmware = QStringLiteral("VersaoFirmware");
inline const QString kModeloBiometrico = QStringLiteral("ModeloBiometrico");
inline const QString kStatusRep = QStringLiteral("StatusRep");
inline const QString kNumSerieRep = QStringLiteral("NumSerieRep");
inline const QString kPorta = QStringLiteral("Porta"); // a setting of SolicitarConfiguracoesRep
inline const QString kNome = QStringLiteral("Nome");
inline const QString kNomeExibicao = QStringLiteral("NomeExibicao");
inline const QString kPis = QStringLiteral("Pis");
inline const QString kSenha = QStringLiteral("Senha");
inline const QString kVerificarBiometria = QStringLiteral("VerificarBiometria");
inline const QString kCartaoBarras = QStringLiteral("CartaoBarras");
inline const QString kCartaoProx = QStringLiteral("CartaoProx");
inline const QString kTeclado = QStringLiteral("Teclado");
inline const QString kTemplate = QStringLiteral("Template");
inline const QString kTemplate2 = QStringLiteral("Template2");
inline const QString kRazaoSocial = QStringLiteral("RazaoSocial");
inline const QString kLocal = QStringLiteral("Local");
inline const QString kCnpj = QStringLiteral("CNPJ");
inline const QString kCpf = QStringLiteral("CPF");
inline const QString kCei = QStringLiteral("CEI");
} // namespace valor

// --- result codes ("code") and collection status ("status" of a record answer): the component's own, SdkCode and
// StatusColeta (component/innerrepplus.h).

} // namespace topdata::protocolo
