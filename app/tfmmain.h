#pragma once

#include "app/armazemafd.h"
#include "app/falhas.h"
#include "app/figuras.h"
#include "app/inifile.h"
#include "app/mainview.h"
#include "app/pastas.h"
#include "app/settings.h"
#include "app/visita.h"
#include "clock/sdkwrapper.h"
#include "clock/timesource.h"
#include "db/database.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace topdata {

// The program's cycle: the settings file, the timer, one sync cycle over the clock list, and the
// history it shows. Each clock of a cycle is visited by a Visita (app/visita.h), made by the cycle
// (one at a time, on this thread and connection) or by a worker of the side-by-side cycle
// (app/paralelo.cpp, each worker with its own connection); the AFD store is ArmazemAfd
// (app/armazemafd.h). The window on screen is reached only through MainView.
class TfmMain final : public QObject {
public:
    // `executablePath` locates SISTEMA.INI and the daily log files.
    TfmMain(MainView& view, const QString& executablePath, TimeSource& time = TimeSource::system(),
            QObject* parent = nullptr);
    ~TfmMain() override;

    // Start-up: clears the window, finds the folders (pastasDoPrograma), opens the settings file,
    // loads the tick counter and the CPF.
    void FormCreate();
    // Folders chosen by the caller instead of pastasDoPrograma (tests).
    void definePastas(const Pastas& pastas);
    const Pastas& pastas() const { return m_pastas; }
    // Off: no line goes to the daily log file, whatever `debug` says (a run as another user must neither
    // create nor take over the service's file).
    void setLogDiario(bool ligado) { m_logDiario = ligado; }
    // Starts the timer: first tick after five seconds.
    void start();

    // Shows a message with the time of day and, with debug on, appends it to the daily file.
    void Gravalog(const QString& Entrada);

    // Reads the settings file and connects to the database it names; throws ConfiguracaoInvalida when the file
    // cannot be read or names nothing usable, DbError when the connection fails.
    void conectaBanco();

    // The timer event and one sync cycle.
    void Timer1Timer();
    void Sincroniza();

    // The figures of the cycles, kept for the panel (none: no panel); the workers of a cycle share them.
    void setFiguras(Figuras* figuras) { m_figuras = figuras; }
    // Replaces the clock component chosen by the settings (tests, tools).
    void setSdkBackendFactory(SdkBackendFactory factory) { m_sdkOverride = std::move(factory); }
    // Replaces the application's import procedure (tests): every visit's store calls this instead.
    void setProcedimentoImportacao(ProcedimentoImportacao p) { m_procedimentoImportacao = std::move(p); }

    // The settings of the running cycle: read at start, and again before every cycle (but the CPF,
    // read once at start). Tests and tools may set them instead.
    const Settings& settings() const { return m_settings; }
    void setSettings(const Settings& settings)
    {
        m_settings = settings;
        if (m_visita)
            m_visita->armazem().esqueceTabelas();
    }

    // Working values.
    QString vlCaminho; // the executable's folder, ending with a separator (see pastas() for the others)

    int tickCounter() const { return m_tick; }
    QTimer& timer() { return Timer1; }
    Database& conexao() { return ConexaoBD; }

    // --- The visit at hand, outside a cycle (tests, tools) or the last one a one-at-a-time cycle made.
    // Makes a visit to `row` on this object's connection and settings, as the cycle does before a
    // clock's passes.
    void defineRelogioAtual(const CadastroRelogio& row);
    // Throws std::out_of_range when there is none.
    Visita& visita();
    const CadastroRelogio& relogio() { return visita().relogio(); }
    // Shorthands for the visit at hand.
    void visitaRelogio() { visita().visitaRelogio(); }
    void ColetaRelogio() { visita().ColetaRelogio(); }
    void EnviaColaboradores() { visita().EnviaColaboradores(); }
    Gravacao ImportaAfd(const QString& Linha) { return visita().ImportaAfd(Linha); }
    // The quarantine of the clock at hand handed back, and a hand-back from an NSR (ArmazemAfd).
    int ReprocessaQuarentena() { return visita().armazem().reprocessaQuarentena(); }
    void DevolveAPartirDe(int nsr) { visita().armazem().devolveAPartirDe(nsr); }

private:
    void CarregaConfiguracao();
    void publica(const LinhaHistorico& l); // shown, and written where the settings say
    // What a visit made on this thread is given.
    ContextoDaVisita contexto(std::mutex* travaImportacao = nullptr);
    // Fills `visitas` with the clocks visited and returns how many of the list were not (paralelo.cpp).
    int sincronizaEmParalelo(const std::vector<CadastroRelogio>& relogios, std::vector<VisitaRelogio>& visitas);
    // particao=livre: the clocks this instance takes this cycle, its fair share among the instances alive.
    std::vector<CadastroRelogio> parteJusta(std::vector<CadastroRelogio> relogios);
    void criaTabelasQueFaltam(const std::vector<CadastroRelogio>& relogios);
    // The figures of the panel (figurasciclo.cpp): the clocks of the cycle.
    void anunciaRelogios(const std::vector<CadastroRelogio>& relogios);

    MainView& m_view;
    TimeSource& m_time;
    QString m_executablePath;
    std::optional<Pastas> m_pastasDadas;
    Pastas m_pastas;
    std::optional<IniFile> IniSistema;
    bool m_logDiario = true;
    bool m_falhaDoLogRelatada = false; // a daily log that cannot be written is told once per cycle
    Database ConexaoBD;
    Settings m_settings;
    QTimer Timer1;
    int m_tick = 0;
    SdkBackendFactory m_sdkOverride;
    ProcedimentoImportacao m_procedimentoImportacao;
    Figuras* m_figuras = nullptr;
    // AFD tables the side-by-side cycle made before its workers started (app/visita.h).
    TabelasFeitas m_tabelasFeitas;
    std::unique_ptr<Visita> m_visita;
};

} // namespace topdata
