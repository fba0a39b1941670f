// Punch record collection: asks a clock for one record after another and hands every line to
// the main window's store, stopping wherever a record could be lost, so the next cycle asks
// for it again.

#include "clock/sdktext.h"
#include "clock/tftopdata.h"

#include <limits>
#include <optional>
#include <stdexcept>

namespace topdata {

namespace {

QString nsrNoveDigitos(std::int32_t nsr)
{
    return QStringLiteral("%1").arg(nsr, int(kDigitosNsr), 10, QLatin1Char('0'));
}

// The status and the panel's caption while a record is collected.
const QString kStatusColeta = QStringLiteral("Coleta");
const QString kColetando = QStringLiteral("Coletando: ");

// NSRs in a row that gave no record. A clock that accepts every request and never signals the end would keep the
// collection going for good: a long run of NSRs without a record pauses it, and the next cycle goes on from where
// it stopped.
class SemRegistroSeguidos {
public:
    // Counts `nsr`: true when it gave no record and the run reached kMaxNsrsSemRegistro.
    bool chegouAoLimite(bool registrou, std::int32_t nsr)
    {
        if (registrou) {
            m_quantos = 0;
            return false;
        }
        if (m_quantos == 0)
            m_inicio = nsr;
        return ++m_quantos >= kMaxNsrsSemRegistro;
    }
    std::int32_t inicio() const { return m_inicio; } // the first NSR of the run

private:
    int m_quantos = 0;
    std::int32_t m_inicio = 0;
};

} // namespace

bool TfTopData::ColetaNSR(const QString& IP, int Porta, const QString& CPF, const QString& ChaveAutentica, int NSR,
                          int /*TempoEspera*/)
{
    Memo1.clear();
    iniciaOperacao();
    const std::int32_t inicio = NSR <= 0 ? 1 : NSR;
    m_fimColeta = FimColeta{inicio, false};

    return executa(IP, Porta, CPF, ChaveAutentica, [this, inicio]() -> std::int32_t { return coletaDesde(inicio); });
}

std::int32_t TfTopData::coletaDesde(std::int32_t inicio)
{
    if (!m_host)
        throw std::logic_error("the collection has no main window to store its records");
    DestinoDaColeta& host = *m_host;
    InnerRepPlusInterface& rep = sdk();

    SemRegistroSeguidos semRegistro;
    for (std::int32_t nsr = inicio;; ++nsr) {
        nsr = host.proximoNsrAPedir(nsr);
        m_fimColeta.proximoNsr = nsr; // every NSR below it has been dealt with
        const std::int32_t pedido = rep.SolicitarRegistroNsr(nsr);
        if (pedido != kSdkOk)
            return (pedido >= kSdkErro && pedido <= kSdkAguardando) ? pedido : std::int32_t(kSdkErro);
        host.AtualizaStatus(kStatusColeta);

        const std::int32_t status = aguardaStatusColeta();
        // A record that is still not ready is not skipped: stopping here makes the next cycle
        // ask for it again, until it has failed so long that it is set aside.
        if (status < kColetaPronto && !host.registroComFalha(nsr, FalhaRegistro::NaoPronto, QString()))
            return kSdkTimeout;

        bool registrou = false;
        if (status == kColetaPronto || status == kColetaUltimo) {
            if (const std::optional<std::int32_t> parou = leRegistro(nsr, registrou))
                return *parou;
        } else if (status > kColetaSemRegistros) {
            host.semRegistro(nsr);
        }
        const bool fim = status == kColetaUltimo || status == kColetaSemRegistros;

        host.processEvents();
        m_view.repaintNow();
        if (fim) {
            // After the last record the next one is above it; "no record" is asked again.
            m_fimColeta.proximoNsr = status == kColetaUltimo ? nsr + 1 : nsr;
            return kSdkOk;
        }

        if (semRegistro.chegouAoLimite(registrou, nsr)) {
            m_fimColeta = FimColeta{nsr + 1, true};
            Resultado = QStringLiteral("Nenhum registro em %1 NSRs seguidos a partir do NSR %2")
                            .arg(kMaxNsrsSemRegistro)
                            .arg(semRegistro.inicio());
            return kFalhaComTextoProprio;
        }
        if (nsr == std::numeric_limits<std::int32_t>::max())
            throw std::overflow_error("NSR além do último que um relógio pode numerar");
    }
}

std::int32_t TfTopData::aguardaStatusColeta()
{
    InnerRepPlusInterface& rep = sdk();
    std::int32_t status = rep.LerStatusColeta();
    for (int sondagens = 0; status < kColetaPronto && sondagens < kMaxSondagensColeta; ++sondagens) {
        m_host->sleepMs(kIntervaloSondagemMs);
        m_view.repaintNow();
        m_host->sleepMs(kIntervaloSondagemMs);
        status = rep.LerStatusColeta();
    }
    return status;
}

std::optional<std::int32_t> TfTopData::leRegistro(std::int32_t nsr, bool& registrou)
{
    DestinoDaColeta& host = *m_host;
    InnerRepPlusInterface& rep = sdk();
    // A record that could not be collected: set aside by the main window (the collection goes
    // on), or the end of this collection at its NSR, so that a later cycle asks for it again.
    const auto falha = [&host](std::int32_t nsr, FalhaRegistro motivo, const QString& linha) {
        return host.registroComFalha(nsr, motivo, linha);
    };

    rep.LerResultadoColeta();
    const QString linha = doSdk(rep.LerRegistroLinha());
    if (!linha.isEmpty()) {
        const QStringView nsrDaLinha = QStringView(linha).left(kDigitosNsr);
        QString painel;
        painel.reserve(kColetando.size() + nsrDaLinha.size() + 3);
        painel += kColetando;
        painel += nsrDaLinha;
        painel += u"...";
        host.setStatusText(painel);
        const Gravacao gravacao = host.ImportaAfd(linha);
        if (nsrDaLinha != nsrNoveDigitos(nsr)) {
            // The line of another NSR (or of none) stands in for the one requested:
            // the requested record is not collected yet.
            if (!falha(nsr, FalhaRegistro::NsrDiferente, linha)) {
                Resultado = QStringLiteral("O relógio respondeu ao pedido do NSR %1 com o registro de NSR %2")
                                .arg(nsr)
                                .arg(nsrDaLinha.toString());
                return kFalhaComTextoProprio;
            }
        } else if (gravacao == Gravacao::Recusado && !falha(nsr, FalhaRegistro::Recusado, linha)) {
            // Storing higher NSRs above the gap would hide it from every later cycle.
            Resultado = QStringLiteral("Falha ao gravar o registro ") + nsrDaLinha.toString();
            return kFalhaComTextoProprio;
        }
        registrou = true;
    } else if (!falha(nsr, FalhaRegistro::LinhaVazia, QString())) {
        // The clock holds the record: it is asked for again, as one not ready would be.
        Resultado = QStringLiteral("O relógio não entregou a linha do registro NSR %1").arg(nsr);
        return kFalhaComTextoProprio;
    }
    return std::nullopt;
}

} // namespace topdata
