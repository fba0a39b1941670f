#pragma once

#include "clock/defaults.h"
#include "clock/sdkwrapper.h"

#include <QString>

namespace topdata {

// Which implementation of the clock component the clock windows use.
struct SdkBackendOptions {
    QString backend;                           // "com" or "emulador", any letter case; empty: defaultSdkBackend()
    int timeoutMs = kTempoLimiteRelogioPadrao; // the emulator backend's limit for connecting and for each answer
};

// The backend this platform uses unless told otherwise: "com" on Windows, "emulador" elsewhere.
QString defaultSdkBackend();

// A factory for the chosen backend. Choosing never fails: a backend that this build does not have (the COM
// backend outside Windows) or an unknown name gives a factory whose creation raises SdkError, which the clock
// operations report as "Exceção".
SdkBackendFactory makeSdkBackendFactory(const SdkBackendOptions& options);

} // namespace topdata
