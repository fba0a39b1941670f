/*
 * Gives the clock operations their shared frame: clear the outcome text, connect through a newly
 * made component wrapper, run the operation's own work and turn its code into a bool plus a text
 * in `Resultado`. An operation calls iniciaOperacao before executa, since executa writes
 * `Resultado` only on a failure it can name and otherwise leaves whatever the work put there.
 */
#include "clock/tftopdata.h"

#include "clock/sdktext.h"

#include <QCoreApplication>
#include <QThread>

namespace topdata {

namespace {

// The texts of the failure codes that every operation shares; other codes have none.
const QString* textoDoCodigo(std::int32_t codigo)
{
    // Static, because callers receive a pointer that must outlive the call.
    static const QString erro = QStringLiteral("Erro");
    static const QString timeout = QStringLiteral("Timeout");
    static const QString repouso = QStringLiteral("Repouso");
    static const QString aguardando = QStringLiteral("Aguardando");
    switch (codigo) {
    case kSdkErro:
        return &erro;
    case kSdkTimeout:
        return &timeout;
    case kSdkRepouso:
        return &repouso;
    case kSdkAguardando:
        return &aguardando;
    default:
        return nullptr;
    }
}

} // namespace

TfTopData::TfTopData(ClockView& view, SdkBackendFactory factory, DestinoDaColeta* host)
    : m_view(view)
    , m_factory(std::move(factory))
    , m_host(host)
{
}

TfTopData::~TfTopData() = default;

int TfTopData::DefineConexao(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica)
{
    // Every set-up works on a component object of its own; the previous one is released here.
    objInnerRepSDK = std::make_unique<TInnerRepPlusSDK>(m_factory);
    objInnerRepSDK->DefinirPortaComunicacao(Porta);
    return objInnerRepSDK->DefinirParametrosComunicacao(paraSdk(CPF), paraSdk(IP), paraSdk(ChaveAutentica), 0);
}

void TfTopData::iniciaOperacao()
{
    m_view.setStatusCaption(QStringLiteral("Aguarde.."));
    m_view.repaintNow();
    Resultado.clear();
}

bool TfTopData::executa(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica,
                        const std::function<std::int32_t()>& trabalho)
{
    try {
        // Only the invalid-CPF code ends the operation here; after any other set-up result the
        // work runs and its code decides.
        if (DefineConexao(IP, Porta, CPF, ChaveAutentica) == kSdkCpfInvalido) {
            falhaComTexto(QStringLiteral("Informe um CPF válido!"));
            return false;
        }
        const std::int32_t codigo = trabalho();
        // Codes 0 and -1 have no text, so the record SolicitaEmpregador stores and the message
        // falhaComTexto sets both survive this step.
        if (const QString* texto = textoDoCodigo(codigo))
            Resultado = *texto;
        return codigo == kSdkOk;
    } catch (...) {
        // Whatever went wrong (the component, a conversion, the host), the operation only fails.
        Resultado = QStringLiteral("Exceção");
        return false;
    }
}

// Returning the code lets an operation's work fail in one statement, `return falhaComTexto(...)`.
std::int32_t TfTopData::falhaComTexto(const QString& texto)
{
    Resultado = texto;
    m_view.closeWindow();
    return kFalhaComTextoProprio;
}

void TfTopData::pausa()
{
    if (m_host) {
        m_host->processEvents();
        m_host->sleepMs(1);
    } else {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

} // namespace topdata
