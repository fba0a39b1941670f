#pragma once

#include "emulator/afdrecords.h"
#include "emulator/faults.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace topdata {

// How a clock treats connection attempts.
enum class ModoDeConexao {
    Aceitar,   // normal
    Recusar,   // listens, but closes every connection at once
    Desligado, // does not listen at all: connections are refused
    Mudo,      // accepts connections and reads every request, but never answers one
};

// State of one connection: whether it passed DefinirParametrosComunicacao.
struct Session {
    bool authenticated = false;
};

// One answer of a clock, and what the connection must do with it.
struct Reply {
    QJsonObject body; // {"code": n, ...}; sent as one JSON line
    int delayMs = 0;
    FaultAction action = FaultAction::None;
};

struct EmulatedEmployee {
    QString nome;
    QString nomeExibicao;
    QString pis; // the employee's identifier at the clock (a CPF on a Portaria 671 clock)
    QString senha;
    QString cartaoBarras;
    QString cartaoProx;
    QString teclado;
    bool verificarBiometria = false;
    bool duplaVerificacao = false;
    QStringList digitais; // zero, one or two fingerprint templates
};

struct EmulatedEmployer {
    QString razaoSocial;
    QString local;
    QString cnpj;
    QString cpf;
    QString cei;
};

// One emulated clock: its identity, settings, punch records, employees, templates, employer data and fault plan.
// Requests are dispatched by method name to one handler each; a new request kind is a new handler.
// Not thread-safe; the emulator runs every clock on one event loop.
class ClockState final {
public:
    // Builds a clock from its JSON object (keys in `emulador-rep --help`). Relative file names are taken from
    // `baseDir`. Returns null and says why in `error` when the object is not valid.
    static std::unique_ptr<ClockState> fromJson(const QJsonObject& clock, const QString& baseDir, QString* error);

    // Whether the clock answers requests made by this component method (the component's table, component/metodos.h,
    // says which methods are requests: Via::Relogio).
    static bool answers(const QString& op) { return handlers().contains(op); }

    // Answers one request ({"op": method, ...}).
    Reply handle(const QJsonObject& request, Session& session);

    // Appends a new punch at `when`, numbered after the highest NSR, as a clock does when someone punches.
    void addPunch(const QDateTime& when);

    const QString& numeroSerie() const { return m_numeroSerie; }
    const QString& endereco() const { return m_endereco; }
    int porta() const { return m_porta; }
    ModoDeConexao modoDeConexao() const { return m_modoDeConexao; }
    double novosRegistrosPorMinuto() const { return m_novosPorMinuto; }
    bool isPortaria671() const { return m_portaria671; }
    const AfdStore& registros() const { return m_registros; }
    const std::vector<EmulatedEmployee>& empregados() const { return m_empregados; }

    // The employer as the clock's AFD records it: its CNPJ, else its CPF, else a made-up CNPJ.
    AfdEmpregador afdEmpregador() const;
    // The clock's whole AFD as it stands: header, every record it holds, trailer, in the clock's layout.
    QStringList afdCompleto(const QDateTime& geracao) const;

    // The port actually listened on, which the settings query reports as "Porta" unless configured.
    void setListeningPort(int port) { m_listeningPort = port; }

    // Most records one answer to SolicitarRegistroNsr carries after the one asked for ("leitura").
    static constexpr int kMaxLeitura = 256;
    // Off: "leitura" is ignored and every answer carries the record asked for alone, as for an old client.
    void setLeituraAntecipada(bool on) { m_leituraAntecipada = on; }

private:
    ClockState() = default;
    using Handler = QJsonObject (ClockState::*)(const QJsonObject& request, Session& session);
    static const QHash<QString, Handler>& handlers();

    QJsonObject definirParametrosComunicacao(const QJsonObject& request, Session& session);
    QJsonObject solicitarInformacoesRep(const QJsonObject& request, Session& session);
    QJsonObject solicitarConfiguracoesRep(const QJsonObject& request, Session& session);
    QJsonObject solicitarRegistroNsr(const QJsonObject& request, Session& session);
    QJsonObject lerStatusColeta(const QJsonObject& request, Session& session);
    QJsonObject enviarListaIndividualEmpregados(const QJsonObject& request, Session& session);
    QJsonObject enviarListaExclusaoEmpregados(const QJsonObject& request, Session& session);
    QJsonObject solicitarListaEmpregados(const QJsonObject& request, Session& session);
    QJsonObject solicitarListaBioEmpregados(const QJsonObject& request, Session& session);
    QJsonObject solicitarTemplatesListaBio(const QJsonObject& request, Session& session);
    QJsonObject enviarListaBioExclusao(const QJsonObject& request, Session& session);
    QJsonObject enviarListaBioEmpregados(const QJsonObject& request, Session& session);
    QJsonObject solicitarDadosEmpregador(const QJsonObject& request, Session& session);
    QJsonObject enviarEmpregador(const QJsonObject& request, Session& session);

    QJsonObject recordAnswer(int nsr);
    QJsonArray recordsAfter(int nsr, int limit) const;
    EmulatedEmployee* findEmployee(const QString& pis);

    // Identity
    QString m_numeroSerie;
    QString m_versaoFirmware;
    QString m_modeloBiometrico;
    QString m_statusRep;
    QMap<QString, QString> m_configuracoes; // by tag name, e.g. "InicioHorarioVerao"
    bool m_portaConfigurada = false;
    int m_listeningPort = 0;

    // Connection
    QString m_endereco;
    int m_porta = 0;
    ModoDeConexao m_modoDeConexao = ModoDeConexao::Aceitar;
    QSet<QString> m_cpfsRecusados; // digits only
    bool m_exigirCpfValido = false;
    QString m_chaveComunicacao; // empty: any key

    // Punch records
    bool m_portaria671 = false;
    AfdStore m_registros;
    QStringList m_identificadores; // who punches, cycled through
    QString m_cnpjPadrao;          // the employer's CNPJ in the AFD when none is configured
    QString m_cpfResponsavel;      // 671: who made the changes the AFD records
    qsizetype m_proximoIdentificador = 0;
    double m_novosPorMinuto = 0;
    QHash<int, int> m_naoProntos; // NSR -> status reads still to answer "not ready"; -1: for ever
    bool m_leituraAntecipada = true;

    // Employees, templates, employer
    std::vector<EmulatedEmployee> m_empregados;
    EmulatedEmployer m_empregador;

    FaultPlan m_falhas;

    friend class ClockConfigReader;
};

} // namespace topdata
