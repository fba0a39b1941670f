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

namespace test {
class CoreUnderTest;
}

// The program's cycle: the settings file, the timer, one sync cycle over the clock list, and the
// history it shows. Each clock of a cycle is visited by a Visita (app/visita.h), made by the cycle
// (one at a time, on this thread and connection) or by a worker of the side-by-side cycle
// (app/paralelo.cpp, each worker with its own connection); the AFD store is ArmazemAfd
// (app/armazemafd.h). The window on screen is reached only through MainView.
class TfmMain : public QObject {
public:
    // `executablePath` locates SISTEMA.INI and the daily log files.
    TfmMain(MainView& view, const QString& executablePath, TimeSource& time = TimeSource::system(),
            QObject* parent = nullptr);
    ~TfmMain() override;

    // Start-up: clears the window, finds the folders (pastasDoPrograma), opens the settings file,
    // loads the tick counter and the CPF.
    void FormCreate();
    // Starts the timer: first tick after five seconds.
    void start();

    // Shows a message with the time of day and, with debug on, appends it to the daily file.
    void Gravalog(const Mensagem& Entrada);

    // One sync cycle.
    void Sincroniza();

    // The figures of the cycles, kept for the panel (none: no panel); the workers of a cycle share them.
    void setFiguras(Figuras* figuras) { m_figuras = figuras; }

    // The settings of the running cycle: read at start, and again before every cycle (but the CPF,
    // read once at start).
    const Settings& settings() const { return m_settings; }

    // Working values.
    QString vlCaminho; // the executable's folder, ending with a separator

private:
    // The tests' own way in (tests/support/coreundertest.h): the folders, settings, clock component and
    // import procedure they choose instead of the program's, and a visit made outside a cycle.
    friend class test::CoreUnderTest;

    // The timer event: a cycle once `temposinc` ticks have passed.
    void Timer1Timer();
    // Reads the settings file and connects to the database it names; throws ConfiguracaoInvalida when the file
    // cannot be read or names nothing usable, DbError when the connection fails.
    void conectaBanco();
    void CarregaConfiguracao();
    void publica(const LinhaHistorico& l); // shown, and written where the settings say
    // What a visit made on this thread is given.
    ContextoDaVisita contexto(std::mutex* travaImportacao = nullptr);
    // Fills `visitas` with the clocks visited and returns how many of the list were not (paralelo.cpp).
    int sincronizaEmParalelo(const std::vector<CadastroRelogio>& relogios, std::vector<VisitaRelogio>& visitas);
    // The same, one clock after another on this thread (paralelismo at 1, or a single clock).
    int sincronizaUmAUm(const std::vector<CadastroRelogio>& relogios, std::vector<VisitaRelogio>& visitas);
    // particao=livre: the clocks this instance takes this cycle, its fair share among the instances alive.
    std::vector<CadastroRelogio> parteJusta(std::vector<CadastroRelogio> relogios);
    void criaTabelasQueFaltam(const std::vector<CadastroRelogio>& relogios);
    // The figures of the panel (figurasciclo.cpp): the clocks of the cycle.
    void anunciaRelogios(const std::vector<CadastroRelogio>& relogios);

    MainView& m_view;
    TimeSource& m_time;
    QString m_executablePath;
    std::optional<Pastas> m_pastasDadas; // instead of pastasDoPrograma (tests)
    Pastas m_pastas;
    std::optional<IniFile> IniSistema;
    bool m_falhaDoLogRelatada = false; // a daily log that cannot be written is told once per cycle
    Database ConexaoBD;
    Settings m_settings;
    QTimer Timer1;
    int m_tick = 0;
    SdkBackendFactory m_sdkOverride;                 // none: the component the settings choose
    ProcedimentoImportacao m_procedimentoImportacao; // none: the application's procedure
    Figuras* m_figuras = nullptr;
    // AFD tables the side-by-side cycle made before its workers started (app/visita.h).
    TabelasFeitas m_tabelasFeitas;
    std::unique_ptr<Visita> m_visita; // the last visit a one-at-a-time cycle made
};

} // namespace topdata
