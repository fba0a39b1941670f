/*
 * Turns the options into a factory, a closure that builds the backend only when it is called. The
 * choice is made once, here; a choice that cannot be met also yields a factory, and the error
 * comes out of the call to it. The closures hold copies of the values they need, so a factory may
 * outlive the options it was made from.
 */
#include "clock/backends/backends.h"

#include "clock/backends/emulatorbackend.h"

#ifdef _WIN32
#include "clock/backends/com/combackend.h"
#endif

namespace topdata {

namespace {

// The closure keeps its own message and does not use it up, so every call throws the same error
// again.
SdkBackendFactory failingFactory(std::string message)
{
    return [message = std::move(message)]() -> std::unique_ptr<InnerRepPlusInterface> { throw SdkError(message); };
}

} // namespace

QString defaultSdkBackend()
{
#ifdef _WIN32
    return QStringLiteral("com");
#else
    return QStringLiteral("emulador");
#endif
}

SdkBackendFactory makeSdkBackendFactory(const SdkBackendOptions& options)
{
    // " COM " selects "com", and text of blanks alone counts as empty and takes the platform's
    // default.
    QString name = options.backend.trimmed().toLower();
    if (name.isEmpty())
        name = defaultSdkBackend();

    if (name == QLatin1String("emulador")) {
        // Copying the shared pointer keeps the visit's state alive as long as the factory and
        // hands the same state to each backend it makes.
        return [timeoutMs = options.timeoutMs, visita = options.visita,
                primeira = options.primeiraRespostaMs]() -> std::unique_ptr<InnerRepPlusInterface> {
            return std::make_unique<EmulatorBackend>(timeoutMs, EmulatorBackend::kLeituraPadrao, visita, primeira);
        };
    }
    if (name == QLatin1String("com")) {
#ifdef _WIN32
        const auto objeto =
            options.objetoProprio ? ComDispatchBackend::Objeto::Proprio : ComDispatchBackend::Objeto::DaTabela;
        return [objeto]() -> std::unique_ptr<InnerRepPlusInterface> {
            return std::make_unique<ComDispatchBackend>(objeto);
        };
#else
        return failingFactory("O backend \"com\" (componente COM InnerRepPlusSDK) não existe nesta plataforma; "
                              "use \"emulador\"");
#endif
    }
    // Quotes the name in the letter case it was given, not the lowered form used for matching.
    return failingFactory("Backend do relógio desconhecido: \"" + options.backend.trimmed().toStdString() +
                          "\" (use \"com\" ou \"emulador\")");
}

} // namespace topdata
