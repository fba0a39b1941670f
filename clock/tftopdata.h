#pragma once

#include "clock/clockview.h"
#include "clock/sdkwrapper.h"
#include "clock/timesource.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace topdata {

// Polls of the collection status for one record before the record counts as not ready.
inline constexpr int kMaxSondagensColeta = 1000;
// Sleep on each side of the repaint between two polls of the collection status.
inline constexpr int kIntervaloSondagemMs = 10;
// NSRs in a row that may yield no record before a collection gives up.
inline constexpr int kMaxNsrsSemRegistro = 1000;
// How long a fingerprint list request is repeated while the clock answers "Aguardando" (4),
// counted from the first request: time, not a number of answers, since each answer may take
// up to the component's time limit.
inline constexpr qint64 kTempoMaximoAguardandoMs = 60000;

// Whether an employee line's `operacao` takes the employee off the clock: its first three characters, a to z
// upper-cased, are "EXC" ("EXCLUIR", what the send queue's statement writes, "excluir", "EXC"). Everything else
// (an inclusion, an alteration, an empty or missing value) puts the employee on it. EnviaFuncionarios sends the
// line to the exclusion list by it, and the send pass records the employee as off the clock by it.
bool ehOperacaoDeExclusao(const QString& operacao);

// The clock window's operations: the system's only road to a clock.
//
// Each operation sets up its own connection (a new component wrapper), does one clock
// function, returns true only on success and leaves its outcome text in `Resultado`.
// `Memo1` and `mmDigitais` are the window's hidden line lists that carry input and output
// records. The widget on screen is reached only through ClockView.
class TfTopData final {
public:
    // `host` is the main window, which the collection calls back into; it also provides the
    // pauses and sleeps. Without one, operations that pause use the application's event loop
    // and a real sleep.
    TfTopData(ClockView& view, SdkBackendFactory factory, DestinoDaColeta* host = nullptr);
    ~TfTopData();
    TfTopData(const TfTopData&) = delete;
    TfTopData& operator=(const TfTopData&) = delete;

    QString Resultado;
    QStringList Memo1{QStringLiteral("Memo1")};
    QStringList mmDigitais{QStringLiteral("Memo1")};

    bool SolicitaInformacaoRep(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                               int TempoEspera);
    bool SolicitaConfiguracoes(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                               int TempoEspera);
    bool ColetaNSR(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica, int NSR,
                   int TempoEspera);
    bool EnviaFuncionarios(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                           int TempoEspera);
    bool SolicitaEmpregados(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                            int TempoEspera);
    bool SolicitaListaUusariosBio(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                                  int TempoEspera);
    bool SolicitaBiometrias(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                            int TempoEspera);
    bool ExcluiBiometrias(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                          int TempoEspera);
    bool EnviaBiometrias(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                         int TempoEspera);
    bool SolicitaEmpregador(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                            int TempoEspera);
    bool EnviaEmpresa(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                      const QString& NomeEmpresa, const QString& LocalTrabalho, const QString& TipoEmpregador,
                      const QString& Documento, const QString& CEI, int TempoEspera);

    // Where the last collection stopped: the first NSR it did not deal with (every NSR below it was
    // stored, held no record or was set aside), and whether it paused at the bound of NSRs in a row
    // without a record rather than ending at the clock's end signal or a failure.
    struct FimColeta {
        int proximoNsr = 0;
        bool limiteSemRegistro = false;
    };
    const FimColeta& fimColeta() const { return m_fimColeta; }

    // Shapes a name ("NOME"), display name ("NOMEEXIBE") or keypad password ("SENHA") for the clock.
    static QString FormataCampo(const QString& Campo, const QString& Valor);

    // The clock that bounds the waits (the system's by default; tests give one that never sleeps).
    void setTimeSource(TimeSource& time) { m_time = &time; }

private:
    int DefineConexao(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica);

    // A code that an operation's work returns after it has set a failure text of its own:
    // outside 1..4, so the text stays, and not 0, so the operation fails.
    static constexpr std::int32_t kFalhaComTextoProprio = -1;

    void iniciaOperacao(); // status caption, repaint, `Resultado` cleared
    // Sets up the connection, runs `trabalho` for the code that counts, maps it to its text and
    // turns any exception into "Exceção". True only for code 0.
    bool executa(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                 const std::function<std::int32_t()>& trabalho);
    std::int32_t falhaComTexto(const QString& texto); // sets `Resultado`, hides the window
    void pausa();                                     // pending events, then 1 ms
    std::int32_t trataListaBio(bool exclui);          // work of SolicitaBiometrias / ExcluiBiometrias
    // The collection's steps (tftopdata_coleta.cpp): the records asked for one after another from `inicio`; the
    // status of the one asked for, polled until it is ready or counts as not ready; and a ready one read and
    // handed to the store: nothing when the collection goes on (`registrou` when a line was stored or set aside),
    // else the code that ends it.
    std::int32_t coletaDesde(std::int32_t inicio);
    std::int32_t aguardaStatusColeta();
    std::optional<std::int32_t> leRegistro(std::int32_t nsr, bool& registrou);
    InnerRepPlusInterface& sdk() { return *objInnerRepSDK; }

    ClockView& m_view;
    SdkBackendFactory m_factory;
    DestinoDaColeta* m_host;
    TimeSource* m_time = &TimeSource::system();
    std::unique_ptr<TInnerRepPlusSDK> objInnerRepSDK;
    FimColeta m_fimColeta;
};

} // namespace topdata
