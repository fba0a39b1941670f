#pragma once

#include "clock/backends/emulatortransport.h"
#include "clock/defaults.h"
#include "component/innerrepplus.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <deque>
#include <unordered_map>
#include <vector>

namespace topdata {

// The clock component implemented as a client of the clock emulator `emulador-rep` (protocol in
// emulator/PROTOCOL.md), usable on every platform.
//
// It keeps the component's "ask, then read" shape: each Solicitar…/Enviar… call is one request and one answer
// over TCP; the Ler… calls read what the last answer brought, without touching the network; the lists built with
// Incluir… are kept here and travel with their Enviar… call. The connection is the transport's
// (EmulatorTransport): one per object, opened by DefinirParametrosComunicacao and reopened before a request when
// the clock had closed it.
//
// Failures as the component reports them: a clock that refuses the connection, or closes it without answering,
// gives code 1; one that does not answer within `timeoutMs` gives code 2, and so does every later request of this
// object to that clock, at once; a broken answer (not JSON, wrong types, cut short) raises SdkError. Runs on the
// calling thread with blocking socket calls.
//
// Read-ahead: a record request asks the clock for up to `leitura` following records as well, which the clock sends
// only when it would hand them out plainly right now. The object keeps them, and a SolicitarRegistroNsr for the
// next NSR it holds is answered from them, code 0, as the clock answered it; any other call, a request for an NSR
// it does not hold, or a new connection drops them. `leitura` 0 asks for no read-ahead.
class EmulatorBackend final : public InnerRepPlusInterface {
public:
    static constexpr int kLeituraPadrao = 256;

    explicit EmulatorBackend(int timeoutMs = kTempoLimiteRelogioPadrao, int leitura = kLeituraPadrao,
                             std::shared_ptr<RelogiosDaVisita> visita = {}, int primeiraRespostaMs = 0);
    ~EmulatorBackend() override;
    EmulatorBackend(const EmulatorBackend&) = delete;
    EmulatorBackend& operator=(const EmulatorBackend&) = delete;

    SdkValue invoke(std::string_view method, const std::vector<SdkArg>& args) override;

    using Handler = SdkValue (EmulatorBackend::*)(std::string_view method, const std::vector<SdkArg>& args);
    // The handler of a method without one of its own, by its kinds (component/metodos.h): a read without
    // arguments of a text reads that value of the last answer; a Solicitar… request without arguments and
    // with a code asks the clock and keeps the named values it answers. Throws SdkError naming any other
    // method (a number or a Boolean read, one with arguments, another request): served so, it would hand
    // its caller a wrong value, not an error.
    static Handler tratamentoPadrao(const Metodo& m);

private:
    using Fields = QHash<QString, QString>; // a value's name ("Nome", "VersaoFirmware") -> text
    static const std::unordered_map<std::string_view, Handler>& handlerTable();

    // --- answer parsing (a broken answer drops the connection and raises SdkError)
    [[noreturn]] void broken(const QString& why);
    Fields fieldsOf(const QJsonValue& value, const char* what);
    std::vector<Fields> listOf(const QJsonObject& answer);

    // A record as the clock answered it: the request's NSR, its status, result and line.
    struct HeldRecord {
        std::int32_t nsr = 0;
        std::int32_t status = 0;
        std::int32_t resultado = 0;
        QString linha;
    };
    std::deque<HeldRecord> followingOf(const QJsonObject& answer, std::int32_t nsr);

    // --- handlers, one per method kind
    SdkValue definirPorta(std::string_view, const std::vector<SdkArg>& args);
    SdkValue definirParametros(std::string_view, const std::vector<SdkArg>& args);
    SdkValue solicitarValores(std::string_view method, const std::vector<SdkArg>& args);
    SdkValue lerTexto(std::string_view method, const std::vector<SdkArg>& args);
    SdkValue solicitarRegistro(std::string_view, const std::vector<SdkArg>& args);
    SdkValue lerStatusColeta(std::string_view, const std::vector<SdkArg>& args);
    SdkValue lerResultadoColeta(std::string_view, const std::vector<SdkArg>& args);
    SdkValue lerRegistroLinha(std::string_view, const std::vector<SdkArg>& args);
    SdkValue inicializarListaEmpregados(std::string_view, const std::vector<SdkArg>& args);
    SdkValue incluirEmpregado(std::string_view, const std::vector<SdkArg>& args);
    SdkValue enviarListaIndividual(std::string_view, const std::vector<SdkArg>& args);
    SdkValue incluirExclusao(std::string_view, const std::vector<SdkArg>& args);
    SdkValue enviarListaExclusao(std::string_view, const std::vector<SdkArg>& args);
    SdkValue solicitarListaEmpregados(std::string_view, const std::vector<SdkArg>& args);
    SdkValue lerQtdeEmpregados(std::string_view, const std::vector<SdkArg>& args);
    SdkValue lerPosicaoEmpregado(std::string_view, const std::vector<SdkArg>& args);
    SdkValue inicializarListaBio(std::string_view, const std::vector<SdkArg>& args);
    SdkValue solicitarListaBio(std::string_view, const std::vector<SdkArg>& args);
    SdkValue lerQtdeListaBio(std::string_view, const std::vector<SdkArg>& args);
    SdkValue lerPosicaoListaBio(std::string_view, const std::vector<SdkArg>& args);
    SdkValue incluirPisBio(std::string_view, const std::vector<SdkArg>& args);
    SdkValue incluirTemplates(std::string_view method, const std::vector<SdkArg>& args);
    SdkValue enviarPisBio(std::string_view method, const std::vector<SdkArg>& args);
    SdkValue enviarListaBio(std::string_view, const std::vector<SdkArg>& args);
    SdkValue definirLocal(std::string_view, const std::vector<SdkArg>& args);
    SdkValue definirEmpregador(std::string_view, const std::vector<SdkArg>& args);
    SdkValue enviarEmpregador(std::string_view, const std::vector<SdkArg>& args);

    enum class Selection { None, Employee, Bio };

    int m_leitura;
    EmulatorTransport m_transport;

    // What the last answers brought
    Fields m_valores;
    std::vector<Fields> m_empregados;
    std::vector<Fields> m_bio;
    Selection m_selection = Selection::None;
    std::size_t m_selected = 0;
    std::int32_t m_registroCode = 1;
    std::int32_t m_status = 0;
    std::int32_t m_resultado = 0;
    QString m_linha;
    std::int32_t m_nsr = 0;
    bool m_statusRead = false;
    std::deque<HeldRecord> m_held; // read-ahead records, by consecutive NSR

    // Lists and values held here until their Enviar… call
    QJsonArray m_envioEmpregados;
    QJsonArray m_exclusao;
    QString m_local;
    QJsonObject m_empregador;
};

} // namespace topdata
