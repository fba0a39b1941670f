// The clock check and collection pass: is the device at the registered address the registered
// clock, which Portaria does it follow, and where does its collection start.

#include "app/tfmmain.h"
#include "clock/taggedtext.h"
#include "clock/tftopdata.h"
#include "db/statements.h"
#include "db/tablenames.h"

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

} // namespace

void TfmMain::ColetaRelogio()
{
    // Declared before the window operations, so the window outlives them and goes on every way out.
    std::unique_ptr<ClockView> janela;
    try {
        janela = m_view.createClockWindow();
        TfTopData fTopData(*janela, sdkFactory(), this);

        janela->showWindow();
        const QRect principal = m_view.frameGeometry();
        const QSize tamanho = janela->frameSize();
        janela->moveTo(QPoint(principal.left() + principal.width() / 2 - tamanho.width() / 2,
                              principal.top() + principal.height() / 2 - tamanho.height() / 2));
        m_view.processEvents();

        const ClockRow rep = relogio();
        if (!fTopData.SolicitaInformacaoRep(rep.ip, rep.portaip, vlCPF, vlChave, kTempoEspera)) {
            Gravalog(QStringLiteral("Falha ao obter número do coletor: ") + fTopData.Resultado);
            return;
        }

        // Exactly as registered: no trimming, no case folding, no reduction to digits.
        const QString serie = ExtraiTag(fTopData.Resultado, QStringLiteral("NumSerieRep"));
        if (serie != rep.idrep) {
            Gravalog(QStringLiteral("Número do rep identificado é diferente do cadastrado: ") + rep.idrep +
                     QLatin1Char('/') + serie);
            return;
        }

        vlrep671 = ehRep671(SomenteNumeros(ExtraiTag(fTopData.Resultado, QStringLiteral("VersaoFirmware"))));
        Comunicando = true;
        AtualizaStatus(QStringLiteral("Coleta"));

        // The next NSR is always read from the table, never remembered between passes.
        const QString tabela = ConexaoBD.dialect().perClockTable(vlDatabaseAFD, kPrefixoAfd + rep.idrep);
        int proximoNsr = 1;
        bool temTabela = false;
        try {
            const std::vector<QVariantHash> linhas = ConexaoBD.select(sql::maiorNsr(tabela));
            bool numero = false;
            const int maximo = linhas.empty() ? 0 : linhas.front().value(QStringLiteral("maximo")).toInt(&numero);
            // A maximum that is not a number is treated as a failed query: the creation below then
            // fails on the existing table, and nothing is collected from NSR 1 over stored records.
            if (numero) {
                proximoNsr = maximo + 1;
                temTabela = true;
            }
        } catch (const std::exception&) {
        }
        if (temTabela) {
            Gravalog(QStringLiteral("Último nsr coletado: ") + QString::number(proximoNsr));
        } else {
            Gravalog(QStringLiteral("Criando tabela ") + vlDatabaseAFD + QStringLiteral(".dbo.tbafd_") + rep.idrep);
            ConexaoBD.exec(sql::criaTabelaAfd(ConexaoBD.dialect(), tabela));
            proximoNsr = 1;
        }

        Gravalog(QStringLiteral("Verificando novos registros..."));
        if (fTopData.ColetaNSR(rep.ip, rep.portaip, vlCPF, vlChave, proximoNsr, kTempoEspera)) {
            Gravalog(QStringLiteral("Coleta realizada!"));
            AtualizaStatus(QStringLiteral("")); // an empty text, not a null one
        } else {
            Gravalog(QStringLiteral("Falha ao coletar: ") + fTopData.Resultado);
        }
    } catch (const std::exception& e) {
        Gravalog(QStringLiteral("EXCEÇÃO: ") + mensagemDeErro(e));
    } catch (...) {
        Gravalog(QStringLiteral("EXCEÇÃO: erro desconhecido"));
    }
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
