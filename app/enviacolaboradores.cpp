// The employee send pass: every change queued for the current clock goes to the clock, one
// employee per clock window, and each send the clock accepts is recorded.

#include "app/tfmmain.h"
#include "clock/taggedtext.h"
#include "clock/tftopdata.h"
#include "db/statements.h"
#include "db/tablenames.h"

#include <QFileInfo>

#include <memory>

namespace topdata {

namespace {

// What the clock operation is given to wait for; the operation does not use it.
constexpr int kTempoEsperaEnvio = 5000;

const QString kRetornoSucesso = QStringLiteral("Sucesso");
const QString kRetornoNaoEncontrado = QStringLiteral("Colaborador não encontrado");

QString texto(const QVariantHash& linha, const char* coluna)
{
    return linha.value(QLatin1String(coluna)).toString(); // null reads as an empty text
}

// The employee send record: one line, the elements in the clock window's order. The clock
// knows a Portaria 671 employee by CPF, any other by PIS, in both cases as digits only.
QString registroEnvio(const DadosColaborador& dados, const QString& operacao, bool rep671)
{
    QString registro = QStringLiteral("<empregado>");
    appendElement(registro, u"nome", dados.nome);
    appendElement(registro, u"matricula", dados.idcracha);
    appendElement(registro, u"proximidade", dados.idcracha);
    appendElement(registro, u"pis", TfmMain::SomenteNumeros(rep671 ? dados.cpf : dados.pis));
    appendElement(registro, u"verificadigital", dados.usabiometria);
    appendElement(registro, u"operacao", operacao);
    appendElement(registro, u"senha", dados.senharep);
    registro += QStringLiteral("</empregado>");
    return registro;
}

} // namespace

void TfmMain::EnviaColaboradores()
{
    const ClockRow relogioAtual = relogio();
    const SqlDialect& dialeto = ConexaoBD.dialect();
    const QString filaEnvio =
        sql::filaEnvio(dialeto.perClockTable(vlDatabaseAFD, kPrefixoEnvio + idrepSemBrancos(vlidrep)));

    // The send history: one row per queue row handled, with the outcome of its send. A row that
    // cannot be written is reported and the pass goes on: the history is a trace, not the record
    // of what the clock holds (that is tbcolabrep and the queue).
    const QString insereHistorico = sql::insereHistorico(
        dialeto, dialeto.perClockTable(vlDatabaseAFD, kPrefixoHistorico + idrepSemBrancos(vlidrep)));
    const QString origem = QFileInfo(m_executablePath).fileName();
    auto gravaHistorico = [&](const QString& pis, const QString& operacao, const QString& retorno) {
        try {
            ConexaoBD.exec(insereHistorico, {{QStringLiteral(":idempresa"), relogioAtual.idempresa},
                                             {QStringLiteral(":pis"), pis},
                                             {QStringLiteral(":operacao"), operacao},
                                             {QStringLiteral(":retorno"), retorno},
                                             {QStringLiteral(":origem"), origem}});
        } catch (const std::exception& e) {
            Gravalog(QStringLiteral("Falha ao gravar histórico de envio: ") + mensagemDeErro(e));
        }
    };

    try {
        // Read whole before any other statement: SQL Server allows none while a result is open.
        const std::vector<QVariantHash> fila = ConexaoBD.select(filaEnvio);
        if (fila.empty()) {
            Gravalog(QStringLiteral("Sem lista de colaboradores para enviar"));
            return;
        }
        Gravalog(vlrep671 ? QStringLiteral("Iniciando envio dos colaboradores para relógio 671")
                          : QStringLiteral("Iniciando envio dos colaboradores"));
        AtualizaStatus(QStringLiteral("Envio funcionários"));

        for (const QVariantHash& linha : fila) {
            const QString operacao = texto(linha, "operacao");
            const QString pisFila = texto(linha, "pis");

            CarregaColaborador(pisFila);
            const DadosColaborador dados = tbDadosOperacao;
            // No employee of this company has the queued PIS (or the one that has it has no PIS
            // of its own to be known by): a record of empty fields would only confuse the clock.
            // The row stays queued until the application's data lets it go.
            if (dados.pis.isEmpty()) {
                Gravalog(QStringLiteral("Colaborador não encontrado para o PIS ") + pisFila +
                         QStringLiteral("; envio adiado"));
                gravaHistorico(pisFila, operacao, kRetornoNaoEncontrado);
                continue;
            }
            const QString colaborador = (vlrep671 ? dados.cpf : dados.pis) + QStringLiteral(" - ") + dados.nome;
            Gravalog(QStringLiteral("Enviando ") + colaborador);

            // One fresh clock window per employee, freed on every way out of this block.
            const std::unique_ptr<ClockView> janela = m_view.createClockWindow();
            TfTopData fTopData(*janela, sdkFactory(), this);
            janela->showWindow();
            m_view.processEvents();
            fTopData.Memo1.clear();
            fTopData.Memo1.append(registroEnvio(dados, operacao, vlrep671));

            if (fTopData.EnviaFuncionarios(relogioAtual.ip, relogioAtual.portaip, vlCPF, vlChave, kTempoEsperaEnvio)) {
                gravaHistorico(dados.pis, operacao, kRetornoSucesso);
                RegistraEnvio(dados.pis, operacao != QLatin1String("EXCLUIR"));
            } else {
                const QString falha = QStringLiteral("Falha: ") + fTopData.Resultado;
                // Logged as well, so the history and the daily file tell a failure from a success.
                Gravalog(falha + QStringLiteral(" (") + colaborador + QLatin1Char(')'));
                gravaHistorico(dados.pis, operacao, fTopData.Resultado);
                // Holds the system until an operator closes it; where no display can show it
                // the view returns at once and the logged line is the only trace.
                m_view.showErrorBox(falha);
            }
        }
    } catch (const std::exception& e) {
        Gravalog(QStringLiteral("Falha ao preparar lista de colaboradores: ") + mensagemDeErro(e));
    }
}

void TfmMain::CarregaColaborador(const QString& PisColaborador)
{
    tbDadosOperacao = DadosColaborador{};
    const std::vector<QVariantHash> linhas = ConexaoBD.select(
        sql::dadosColaborador(ConexaoBD.dialect()),
        {{QStringLiteral(":pidempresa"), relogio().idempresa}, {QStringLiteral(":ppis"), PisColaborador}});
    if (linhas.empty())
        return;
    const QVariantHash& l = linhas.front(); // several matches: the first the database returns
    tbDadosOperacao = DadosColaborador{
        texto(l, "cpf"),          texto(l, "pis"),      texto(l, "nome"),    texto(l, "codigobiometria"),
        texto(l, "usabiometria"), texto(l, "idcracha"), texto(l, "senharep")};
}

void TfmMain::RegistraEnvio(const QString& PisColaborador, bool Inclusao)
{
    const ClockRow& r = relogio();
    if (Inclusao) {
        try {
            ConexaoBD.exec(sql::insereColabRep(ConexaoBD.dialect()),
                           {{QStringLiteral(":idempresa"), r.idempresa},
                            {QStringLiteral(":idrep"), vlidrep},
                            {QStringLiteral(":pis"), PisColaborador},
                            {QStringLiteral(":autorizado"), QStringLiteral("S")}});
        } catch (const DbError&) {
            // An employee placed before (an alteration, a repeated inclusion) already has its row.
        }
    } else {
        ConexaoBD.exec(sql::excluiColabRep(), {{QStringLiteral(":pidempresa"), r.idempresa},
                                               {QStringLiteral(":pidrep"), vlidrep},
                                               {QStringLiteral(":ppis"), PisColaborador}});
    }
    ConexaoBD.exec(sql::marcaEnviado(ConexaoBD.dialect().perClockTable(vlDatabaseAFD, kPrefixoEnvio + vlidrep)),
                   {{QStringLiteral(":pestanorep"), Inclusao ? QStringLiteral("S") : QStringLiteral("N")},
                    {QStringLiteral(":ppis"), PisColaborador}});
}

} // namespace topdata
