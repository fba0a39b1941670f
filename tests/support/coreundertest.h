#pragma once

// The program's cycle as the tests drive it: a TfmMain (app/tfmmain.h) with what the tests set instead of
// what the program finds (its folders, its settings, the clock component, the import procedure), the timer
// and the cycle's connection within reach, and a visit to one clock made outside a cycle, whose passes a
// test runs one by one (visita()). The program itself never calls any of it.

#include "app/tfmmain.h"

namespace topdata::test {

class CoreUnderTest final : public TfmMain {
public:
    using TfmMain::TfmMain;

    using TfmMain::conectaBanco; // reads SISTEMA.INI and connects, as a cycle does first
    using TfmMain::Timer1Timer;

    // Folders chosen by the test instead of pastasDoPrograma.
    void definePastas(const Pastas& pastas);
    // Settings set by the test instead of those read (a cycle reads SISTEMA.INI again).
    void setSettings(const Settings& settings);
    // Replaces the clock component chosen by the settings.
    void setSdkBackendFactory(SdkBackendFactory factory) { m_sdkOverride = std::move(factory); }
    // Replaces the application's import procedure: every visit's store calls this instead.
    void setProcedimentoImportacao(ProcedimentoImportacao p) { m_procedimentoImportacao = std::move(p); }

    int tickCounter() const { return m_tick; }
    QTimer& timer() { return Timer1; }
    Database& conexao() { return ConexaoBD; }

    // Makes a visit to `row` on this object's connection and settings, as the one-at-a-time cycle does
    // before a clock's passes; its lines go where the cycle's go.
    void defineRelogioAtual(const CadastroRelogio& row);
    // The visit at hand: the one defineRelogioAtual made, or the last one a one-at-a-time cycle made.
    // Throws std::out_of_range when there is none.
    Visita& visita();
};

} // namespace topdata::test
