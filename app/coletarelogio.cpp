// The clock check and collection pass: is the device at the registered address the registered
// clock, which Portaria does it follow, and where does its collection start.

#include "app/tfmmain.h"
#include "clock/taggedtext.h"
#include "clock/tftopdata.h"
#include "db/statements.h"

#include <algorithm>
#include <array>
#include <memory>

namespace topdata {

namespace {

// What the clock operations of this pass get as TempoEspera.
constexpr int kTempoEspera = 5000;

// A firmware version whose first digit is 5 to 9 marks a Portaria 671 model.
bool ehRep671(const QString& digitosVersao)
{
    return !digitosVersao.isEmpty() && digitosVersao.front() >= QLatin1Char('5') &&
           digitosVersao.front() <= QLatin1Char('9');
}

// The record failing cycle after cycle is behind us.
void esqueceFalha(EstadoColeta& e)
{
    e.falhaNsr = 0;
    e.falhaMotivo.clear();
    e.falhaCiclos = 0;
}

} // namespace

void TfmMain::ColetaRelogio()
{
    m_controle.reset(); // the clock's collection state is read afresh at every pass
    m_linhasRecebidas = 0;
    m_falhaRegistrada = false;
    m_deixouDeLado = false;

    // Declared before the window operations, so the window outlives them and goes on every way out.
    std::unique_ptr<ClockView> janela;
    bool coletando = false;
    try {
        janela = m_view.createClockWindow();
        TfTopData fTopData(*janela, sdkFactory(), this);

        janela->showWindow();
        janela->moveTo(posicaoDaJanelaDoRelogio(m_view.frameGeometry(), janela->frameSize()));
        m_view.processEvents();

        const ClockRow rep = relogio();
        if (!fTopData.SolicitaInformacaoRep(rep.ip, rep.portaip, m_settings.cpfPadrao, m_settings.chaveComunicacao,
                                            kTempoEspera)) {
            Gravalog(QStringLiteral("Falha ao obter número do coletor: ") + fTopData.Resultado);
            contaFalhaDeIdentificacao(QStringLiteral("não responde à identificação (") + fTopData.Resultado +
                                      QLatin1Char(')'));
            return;
        }

        // Exactly as registered: no trimming, no case folding, no reduction to digits.
        const QString serie = ExtraiTag(fTopData.Resultado, QStringLiteral("NumSerieRep"));
        if (serie != rep.idrep) {
            Gravalog(QStringLiteral("Número do rep identificado é diferente do cadastrado: ") + rep.idrep +
                     QLatin1Char('/') + serie);
            contaFalhaDeIdentificacao(QStringLiteral("informa outro número de série (") + serie + QLatin1Char(')'));
            return;
        }

        vlrep671 = ehRep671(SomenteNumeros(ExtraiTag(fTopData.Resultado, QStringLiteral("VersaoFirmware"))));
        Comunicando = true;
        AtualizaStatus(QStringLiteral("Coleta"));

        ControleColeta& controle = controleColeta();
        EstadoColeta& estado = m_estado;
        estado.ciclosSemResposta = 0;
        coletando = true;

        // The next NSR is read from the table at every pass: one above the highest stored.
        TabelasRelogio& tabelas = tabelasRelogio();
        int maiorAntes = 0;
        bool temTabela = false;
        try {
            const TabelasRelogio::MaiorNsr guardados = tabelas.maiorNsr();
            maiorAntes = guardados.maximo;
            if (guardados.invalidos > 0)
                Gravalog(QStringLiteral("A tabela %1 tem %2 registro(s) cujo NSR não é um número; o último nsr "
                                        "coletado vem dos demais")
                             .arg(tabelas.afd())
                             .arg(guardados.invalidos));
            temTabela = true;
        } catch (const std::exception&) {
        }
        int proximoNsr = maiorAntes + 1;
        if (temTabela) {
            // Where the last pass stopped past NSRs without a record or set aside, it goes on from
            // there; a record that failed below the highest stored NSR is asked for again first.
            proximoNsr = std::max(proximoNsr, estado.proximoNsr);
            if (estado.falhaNsr > 0)
                proximoNsr = std::min(proximoNsr, estado.falhaNsr);
            Gravalog(QStringLiteral("Último nsr coletado: ") + QString::number(proximoNsr));
        } else {
            Gravalog(QStringLiteral("Criando tabela ") + m_settings.databaseAfd + QStringLiteral(".dbo.tbafd_") +
                     rep.idrep);
            tabelas.criaTabelaAfd();
            proximoNsr = 1;
            estado.proximoNsr = 0;
            esqueceFalha(estado);
        }

        retomaImportacao();

        Gravalog(QStringLiteral("Verificando novos registros..."));
        const bool coletou = fTopData.ColetaNSR(rep.ip, rep.portaip, m_settings.cpfPadrao, m_settings.chaveComunicacao,
                                                proximoNsr, kTempoEspera);
        const TfTopData::FimColeta fim = fTopData.fimColeta();
        if (coletou) {
            Gravalog(QStringLiteral("Coleta realizada!"));
            AtualizaStatus(QStringLiteral("")); // an empty text, not a null one
            controle.marcaColetaConcluida();
        } else if (fim.limiteSemRegistro) {
            Gravalog(QStringLiteral("Coleta continua no próximo ciclo a partir do NSR %1: ").arg(fim.proximoNsr) +
                     fTopData.Resultado);
        } else {
            Gravalog(QStringLiteral("Falha ao coletar: ") + fTopData.Resultado);
        }

        estado.proximoNsr = fim.proximoNsr;
        // A failing record that this pass got past (or that failed otherwise) no longer counts.
        if (!m_falhaRegistrada && estado.falhaNsr > 0 && fim.proximoNsr > estado.falhaNsr)
            esqueceFalha(estado);
        const bool falhou = (!coletou && !fim.limiteSemRegistro) || m_deixouDeLado;
        estado.ciclosFalha = falhou ? estado.ciclosFalha + 1 : 0;
        int maiorDepois = maiorAntes;
        if (m_linhasRecebidas > 0)
            maiorDepois = tabelas.maiorNsr().maximo;
        estado.ciclosSemAvanco = (m_linhasRecebidas > 0 && maiorDepois <= maiorAntes) ? estado.ciclosSemAvanco + 1 : 0;
        controle.grava(estado);
        alertaColeta(falhou ? fTopData.Resultado : QString(), maiorDepois);
    } catch (const std::exception& e) {
        Gravalog(QStringLiteral("EXCEÇÃO: ") + mensagemDeErro(e));
        if (coletando)
            contaFalhaDeColeta(QStringLiteral("EXCEÇÃO: ") + mensagemDeErro(e));
    } catch (...) {
        Gravalog(QStringLiteral("EXCEÇÃO: erro desconhecido"));
    }
}

bool TfmMain::registroComFalha(int nsr, FalhaRegistro motivo, const QString& linha)
{
    static constexpr std::array<const char*, 3> kCodigos{"recusado", "naopronto", "nsrdiferente"};
    const QString codigo = QLatin1String(kCodigos.at(std::size_t(motivo)));
    EstadoColeta& e = m_estado;
    const int ciclos = (e.falhaNsr == nsr && e.falhaMotivo == codigo) ? e.falhaCiclos + 1 : 1;
    if (ciclos < kCiclosAteDeixarDeLado) {
        e.falhaNsr = nsr;
        e.falhaMotivo = codigo;
        e.falhaCiclos = ciclos;
        m_falhaRegistrada = true;
        return false;
    }

    QString porque;
    switch (motivo) {
    case FalhaRegistro::Recusado:
        porque = QStringLiteral("gravação recusada");
        break;
    case FalhaRegistro::NaoPronto:
        porque = QStringLiteral("o registro nunca ficou pronto");
        break;
    case FalhaRegistro::NsrDiferente:
        porque = QStringLiteral("o relógio respondeu com o registro de NSR ") + linha.left(kDigitosNsr);
        break;
    }
    try {
        controleColeta().poeEmQuarentena(nsr, porque, linha);
        esqueceFalha(e);
        m_controle->grava(e);
    } catch (const std::exception& erro) {
        Gravalog(QStringLiteral("Falha ao pôr em quarentena o registro NSR %1: %2").arg(nsr).arg(mensagemDeErro(erro)));
        m_falhaRegistrada = true;
        return false;
    }
    Gravalog(QStringLiteral("Registro NSR %1 deixado de lado após %2 ciclos seguidos (%3): guardado na quarentena, "
                            "a coleta segue")
                 .arg(nsr)
                 .arg(ciclos)
                 .arg(porque));
    // A line the store refused still reaches the import procedure, once, as it is set aside.
    if (motivo == FalhaRegistro::Recusado)
        chamaImportacao(linha);
    m_deixouDeLado = true;
    return true;
}

void TfmMain::contaFalhaDeIdentificacao(const QString& motivo)
{
    try {
        ControleColeta& controle = controleColeta();
        ++m_estado.ciclosSemResposta;
        controle.grava(m_estado);
        if (m_estado.ciclosSemResposta >= kCiclosAteAlertar)
            alerta(QStringLiteral("%1 há %2 ciclos seguidos").arg(motivo).arg(m_estado.ciclosSemResposta));
    } catch (const std::exception& e) {
        Gravalog(QStringLiteral("EXCEÇÃO: ") + mensagemDeErro(e));
    }
}

void TfmMain::contaFalhaDeColeta(const QString& motivo)
{
    try {
        ++m_estado.ciclosFalha;
        controleColeta().grava(m_estado);
        alertaColeta(motivo, 0);
    } catch (const std::exception&) {
        // The database is what fails: the EXCEÇÃO line already says so.
    }
}

void TfmMain::alertaColeta(const QString& motivo, int maiorNsr)
{
    const EstadoColeta& e = m_estado;
    if (e.ciclosFalha >= kCiclosAteAlertar)
        alerta(QStringLiteral("a coleta falhou ou deixou registros de lado em %1 ciclos seguidos%2")
                   .arg(e.ciclosFalha)
                   .arg(motivo.isEmpty() ? QString() : QStringLiteral(" (") + motivo + QLatin1Char(')')));
    if (e.ciclosSemAvanco >= kCiclosAteAlertar)
        alerta(QStringLiteral("o relógio entrega registros, mas o NSR coletado não passa de %1 há %2 ciclos seguidos")
                   .arg(maiorNsr)
                   .arg(e.ciclosSemAvanco));
}

void TfmMain::alerta(const QString& texto)
{
    const ClockRow& rep = relogio();
    Gravalog(QStringLiteral("ALERTA: relógio %1 (%2): %3").arg(rep.idrep, rep.descricao, texto));
}

QString TfmMain::SomenteNumeros(const QString& texto)
{
    QString digitos;
    for (const QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digitos += c;
    return digitos;
}

} // namespace topdata
