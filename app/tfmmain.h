#pragma once

#include "app/falhas.h"
#include "app/figuras.h"
#include "app/inifile.h"
#include "app/mainview.h"
#include "app/pastas.h"
#include "app/settings.h"
#include "clock/backends/backends.h"
#include "clock/clockview.h"
#include "clock/sdkwrapper.h"
#include "clock/timesource.h"
#include "db/controlecoleta.h"
#include "db/database.h"
#include "db/tabelasrelogio.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QSet>
#include <QTimer>

#include <mutex>
#include <optional>
#include <vector>

namespace topdata {

class TfTopData;

// One row of the clock list: the current clock of a cycle.
struct ClockRow {
    int idempresa = 0;
    int idunidade = 0;
    QString idrep;
    QString descricao;
    QString ip;
    int portaip = 0; // a null port reads as 0
};

// The employee being sent (empty fields when no employee or no biometrics row matched).
struct DadosColaborador {
    QString cpf, pis, nome, codigobiometria, usabiometria, idcracha, senharep;
};

// The main window's work: settings, activity log, the timer-driven sync cycle, the AFD store
// and both passes. The window on screen is reached only through MainView.
class TfmMain final : public QObject, public CollectionHost {
public:
    // `executablePath` locates SISTEMA.INI and the daily log files.
    TfmMain(MainView& view, const QString& executablePath, TimeSource& time = TimeSource::system(),
            QObject* parent = nullptr);
    ~TfmMain() override;

    // Start-up: clears the window, finds the folders (pastasDoPrograma), opens the settings file,
    // loads the tick counter and the CPF.
    void FormCreate();
    // Folders chosen by the caller instead of pastasDoPrograma (the companion tool's --pasta, tests).
    void definePastas(const Pastas& pastas);
    const Pastas& pastas() const { return m_pastas; }
    // Off: no line goes to the daily log file, whatever `debug` says (the companion tool, which runs
    // as another user, must neither create nor take over the service's file).
    void setLogDiario(bool ligado) { m_logDiario = ligado; }
    // On: every connection opens the stores read-only and creates nothing (the monitoring commands).
    void setSomenteLeitura(bool ligado)
    {
        m_somenteLeitura = ligado;
        m_settings.somenteLeitura = ligado;
    }
    // Starts the timer: first tick after five seconds.
    void start();

    // Shows a message with the time of day and, with debug on, appends it to the daily file.
    void Gravalog(const QString& Entrada);

    // CollectionHost: what the collection calls back into.
    void AtualizaStatus(const QString& Status) override;
    Gravacao ImportaAfd(const QString& Linha) override;
    bool registroComFalha(int nsr, FalhaRegistro motivo, const QString& linha) override;
    int proximoNsrAPedir(int nsr) override;
    void semRegistro(int nsr) override;
    void setStatusText(const QString& text) override;
    void processEvents() override;
    void sleepMs(int ms) override;

    // Reads the settings file and connects to the database it names; throws DbError when it cannot.
    void conectaBanco();

    // The records of the current clock set aside by the collection, handed back once their cause is
    // fixed: a line the store refused is stored now (it reached the import procedure as it was set
    // aside); a record the clock did not hand over goes back to the collection, whose next pass asks
    // the clock for it again. Returns how many stay set aside. Needs the database connected
    // (conectaBanco) and a current clock.
    int ReprocessaQuarentena();
    // Hands the NSRs from `nsr` up that no table holds back to the collection of the current clock
    // (rows deleted from its AFD table, say): the next pass asks the clock for each of them.
    void DevolveAPartirDe(int nsr);
    // The clock row of tbrep with this idrep; false when there is none.
    bool carregaRelogio(const QString& idrep, ClockRow& row);

    // The timer event and one sync cycle.
    void Timer1Timer();
    void Sincroniza();
    // The checks and both passes for the current clock, as a cycle runs them.
    void visitaRelogio();

    // The passes for the current clock, and their helpers.
    void ColetaRelogio();
    void EnviaColaboradores();
    // Loads the employee of the current clock's company with this PIS into tbDadosOperacao
    // (empty fields when none); false when no employee matched.
    bool CarregaColaborador(const QString& PisColaborador);
    void RegistraEnvio(const QString& PisColaborador, bool Inclusao);
    static QString SomenteNumeros(const QString& texto);

    // The figures of the cycles, kept for the panel (none: no panel); the workers of a cycle share them.
    void setFiguras(Figuras* figuras) { m_figuras = figuras; }

    // Replaces the clock component chosen by the settings (tests, tools).
    void setSdkBackendFactory(SdkBackendFactory factory) { m_sdkOverride = std::move(factory); }

    // The settings of the running cycle: read at start, and again before every cycle (but the CPF,
    // read once at start). Tests and tools may set them instead.
    const Settings& settings() const { return m_settings; }
    void setSettings(const Settings& settings)
    {
        m_settings = settings;
        m_tabelas.reset();
        m_controle.reset();
    }

    // Working values.
    QString vlCaminho;        // the executable's folder, ending with a separator (see pastas() for the others)
    bool vlrep671 = false;    // the current clock is a Portaria 671 model
    bool Comunicando = false; // the current clock passed its identity check
    DadosColaborador tbDadosOperacao;

    int tickCounter() const { return m_tick; }
    QTimer& timer() { return Timer1; }
    Database& conexao() { return ConexaoBD; }
    const ClockRow& relogio() const { return m_relogios.at(m_atual); }
    // Makes `row` the current clock outside a cycle, as the cycle does before a clock's passes
    // (tests, tools): the clock list holds only this row.
    void defineRelogioAtual(const ClockRow& row)
    {
        m_relogios.assign(1, row);
        m_atual = 0;
    }

    // Cycles in a row after which a record failing at the same NSR for the same reason is set aside
    // (a clock that keeps failing is named in an "ALERTA: " line after kCiclosAteAlertar).
    static constexpr int kCiclosAteDeixarDeLado = 3;

private:
    // A history line as it happened; a null time is a blank separator, shown but not written.
    struct LinhaHistorico {
        QDateTime quando;
        QString linha;
    };
    using Bloco = std::vector<LinhaHistorico>;

    void CarregaConfiguracao();
    void linhaEmBranco();
    void publica(const LinhaHistorico& l); // shown, and written where the settings say
    std::vector<ClockRow> relogiosDoCiclo();
    // Fills `visitas` with the clocks visited and returns how many of the list were not.
    int sincronizaEmParalelo(const std::vector<ClockRow>& relogios, std::vector<VisitaRelogio>& visitas);
    void criaTabelasQueFaltam(const std::vector<ClockRow>& relogios);
    // The current clock's tables, and the line its AFD table holds under an NSR.
    TabelasRelogio& tabelasRelogio();
    std::optional<QString> linhaGravada(const QString& nsr);
    // The current clock's collection state, loaded once per pass (m_estado).
    ControleColeta& controleColeta();
    // Stores one line and, with `importa`, hands it to the import procedure.
    Gravacao gravaLinha(const QString& Linha, bool importa);
    void chamaImportacao(const QString& Linha); // the import procedure; a failure is logged
    void retomaImportacao();                    // the import call a dead process left undone
    // Where this pass starts: the lowest NSR not accounted for (`criouTabela`: the clock's first
    // collection made its table); nothing when the clock's table is gone.
    std::optional<int> inicioDaColeta(bool& criouTabela);
    void gravaSemRegistroPendente();
    // The visit's outcome (empty: it succeeded fully), counted toward the alert.
    void registraVisita(const QString& falha, bool alertaSeFalhou = true);
    void alerta(const QString& texto);
    SdkBackendFactory sdkFactory() const;
    // The figures of the panel (figurasciclo.cpp): the clocks of the cycle, and a visit that ended.
    void anunciaRelogios(const std::vector<ClockRow>& relogios);
    SituacaoRelogio situacaoAtual(const ClockRow& rep);
    void publicaVisita(double segundos);

    MainView& m_view;
    TimeSource& m_time;
    QString m_executablePath;
    std::optional<Pastas> m_pastasDadas;
    Pastas m_pastas;
    std::optional<IniFile> IniSistema;
    bool m_logDiario = true;
    bool m_somenteLeitura = false;
    bool m_falhaDoLogRelatada = false; // a daily log that cannot be written is told once per cycle
    Database ConexaoBD;
    Settings m_settings;
    QTimer Timer1;
    int m_tick = 0;
    std::vector<ClockRow> m_relogios; // qyRelogios, read whole
    std::size_t m_atual = 0;
    SdkBackendFactory m_sdkOverride;
    // What the current visit's passes share: the clocks that let the time limit pass (not waited for again)
    // and those that answered (the whole limit from then on).
    std::shared_ptr<RelogiosDaVisita> m_visita;
    QString m_falhaDaVisita; // the first failure logged while visiting the current clock (app/falhas.h)

    // Set while this object works on one clock beside others: the history lines are kept here, to be
    // shown and written as one block when the clock is done, and the import calls take this lock
    // (null when the settings let them run at once).
    Bloco* m_bloco = nullptr;
    std::mutex* m_travaImportacao = nullptr;
    // AFD tables the side-by-side cycle made before its workers started, whose clock's first
    // collection has not said so yet ("Criando tabela …" goes in the clock's own block).
    struct TabelasFeitas {
        std::mutex trava;
        QSet<QString> idreps;
    };
    std::shared_ptr<TabelasFeitas> m_tabelasFeitas = std::make_shared<TabelasFeitas>();

    std::optional<TabelasRelogio> m_tabelas;
    QString m_tabelasIdrep;
    // The collection state of the clock being collected, and what its pass has seen so far.
    std::optional<ControleColeta> m_controle;
    QString m_controleIdrep;
    // m_estado.proximoNsr moves as the pass accounts for NSRs in the tables: every write of the
    // clock's row carries it.
    EstadoColeta m_estado;
    bool m_emColeta = false;                 // inside the clock's collection: lines move the cursor
    int m_pedido = 0;                        // the NSR the collection asked for last
    int m_livreAte = 0;                      // no NSR from m_pedido up to below this is in any table
    IntervaloNsr m_semRegistroPendente;      // NSRs without a record not written yet
    int m_linhasRecebidas = 0;
    bool m_falhaRegistrada = false;
    QString m_deixouDeLado; // what this pass set aside, as a visit's failure

    Figuras* m_figuras = nullptr;
    ContagemVisita m_contagem; // of the clock being visited
};

} // namespace topdata
