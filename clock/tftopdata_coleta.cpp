// Punch record collection: asks a clock for one record after another and hands every line to
// the main window's store, stopping wherever a record could be lost, so the next cycle asks
// for it again.

#include "clock/sdktext.h"
#include "clock/tftopdata.h"

#include <limits>
#include <stdexcept>

namespace topdata {

namespace {

// Collection status, as LerStatusColeta gives it after a record request.
constexpr std::int32_t kStatusPronto = 2;       // a record is ready
constexpr std::int32_t kStatusUltimo = 3;       // the last record is ready
constexpr std::int32_t kStatusSemRegistros = 4; // no record; the collection is over
// Characters of an AFD line that hold its NSR.
constexpr qsizetype kDigitosNsr = 9;

} // namespace

bool TfTopData::ColetaNSR(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica, int NSR,
                          int /*TempoEspera*/)
{
    Memo1.clear();
    iniciaOperacao();
    const std::int32_t inicio = NSR <= 0 ? 1 : NSR;

    return executa(IP, Porta, CPF, ChaveAutentica, [this, inicio]() -> std::int32_t {
        if (!m_host)
            throw std::logic_error("the collection has no main window to store its records");
        CollectionHost& host = *m_host;
        InnerRepPlusInterface& rep = sdk();
        const QString coleta = QStringLiteral("Coleta");
        const QString coletando = QStringLiteral("Coletando: ");

        int semRegistro = 0;                // NSRs in a row that gave no record
        std::int32_t inicioSemRegistro = 0; // the first NSR of that run
        for (std::int32_t nsr = inicio;; ++nsr) {
            const std::int32_t pedido = rep.SolicitarRegistroNsr(nsr);
            if (pedido != kSdkOk)
                return (pedido >= kSdkErro && pedido <= kSdkAguardando) ? pedido : std::int32_t(kSdkErro);
            host.AtualizaStatus(coleta);

            std::int32_t status = rep.LerStatusColeta();
            for (int sondagens = 0; status < kStatusPronto && sondagens < kMaxSondagensColeta; ++sondagens) {
                host.sleepMs(kIntervaloSondagemMs);
                m_view.repaintNow();
                host.sleepMs(kIntervaloSondagemMs);
                status = rep.LerStatusColeta();
            }
            // A record that is still not ready is not skipped: stopping here makes the next cycle,
            // which starts above the highest stored NSR, ask for it again.
            if (status < kStatusPronto)
                return kSdkTimeout;

            bool registrou = false;
            if (status == kStatusPronto || status == kStatusUltimo) {
                rep.LerResultadoColeta();
                const QString linha = doSdk(rep.LerRegistroLinha());
                if (!linha.isEmpty()) {
                    const QStringView nsrDaLinha = QStringView(linha).left(kDigitosNsr);
                    QString painel;
                    painel.reserve(coletando.size() + nsrDaLinha.size() + 3);
                    painel += coletando;
                    painel += nsrDaLinha;
                    painel += u"...";
                    host.setStatusText(painel);
                    // A line the store refused (other than as already stored) ends the collection
                    // at this NSR, so no higher NSR is stored above the gap it would leave.
                    if (!host.ImportaAfd(linha)) {
                        Resultado = QStringLiteral("Falha ao gravar o registro ") + nsrDaLinha.toString();
                        return kFalhaComTextoProprio;
                    }
                    registrou = true;
                }
            }
            const bool fim = status == kStatusUltimo || status == kStatusSemRegistros;

            host.processEvents();
            m_view.repaintNow();
            if (fim)
                return kSdkOk;

            // A clock that accepts every request and never signals the end would keep this loop
            // going for good: a long run of NSRs without a record ends it.
            if (registrou) {
                semRegistro = 0;
            } else {
                if (semRegistro == 0)
                    inicioSemRegistro = nsr;
                if (++semRegistro >= kMaxNsrsSemRegistro) {
                    Resultado = QStringLiteral("Nenhum registro em %1 NSRs seguidos a partir do NSR %2")
                                    .arg(kMaxNsrsSemRegistro)
                                    .arg(inicioSemRegistro);
                    return kFalhaComTextoProprio;
                }
            }
            if (nsr == std::numeric_limits<std::int32_t>::max())
                throw std::overflow_error("NSR beyond the last one a clock can number");
        }
    });
}

} // namespace topdata
