#pragma once

#include "clock/backends/emulatortransport.h"
#include "clock/defaults.h"
#include "clock/sdkwrapper.h"

#include <QString>

namespace topdata {

// Which implementation of the clock component the clock windows use.
struct SdkBackendOptions {
    QString backend;                           // "com" or "emulador", any letter case; empty: defaultSdkBackend()
    int timeoutMs = kTempoLimiteRelogioPadrao; // the emulator backend's limit for connecting and for each answer
    // Shared by every emulator backend the factory makes: a clock that let the limit pass for one of them is not
    // waited for by the others, and one that answered once has the whole limit (one visit to a clock makes
    // several). Null: each backend on its own.
    std::shared_ptr<RelogiosDaVisita> visita;
    // The limit until the clock has answered once in the visit (its identity request); 0: `timeoutMs`.
    int primeiraRespostaMs = 0;
};

// The backend this platform uses unless told otherwise: "com" on Windows, "emulador" elsewhere.
QString defaultSdkBackend();

// A factory for the chosen backend. Choosing never fails: a backend that this build does not have (the COM
// backend outside Windows) or an unknown name gives a factory whose creation raises SdkError, which the clock
// operations report as "Exceção".
SdkBackendFactory makeSdkBackendFactory(const SdkBackendOptions& options);

} // namespace topdata
