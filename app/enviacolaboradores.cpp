// The employee send pass: every change queued for the current clock goes to the clock, one
// employee per clock window, and each send the clock accepts is recorded.

#include "app/visita.h"
#include "clock/taggedtext.h"
#include "clock/tftopdata.h"
#include "db/colaboradores.h"

#include <memory>
#include <optional>
#include <utility>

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
// No database value may add or end an element: the name loses its '<' and '>' (the clock
// keeps only A to Z and spaces of it anyway); the other values are checked first by
// campoComMarcacao and the employee is not sent while one of them holds either.
QString registroEnvio(const DadosColaborador& dados, const QString& operacao, bool rep671)
{
    QString registro = QStringLiteral("<empregado>");
    appendElement(registro, u"nome", QString(dados.nome).remove(u'<').remove(u'>'));
    appendElement(registro, u"matricula", dados.idcracha);
    appendElement(registro, u"proximidade", dados.idcracha);
    appendElement(registro, u"pis", Visita::SomenteNumeros(rep671 ? dados.cpf : dados.pis));
    appendElement(registro, u"verificadigital", dados.usabiometria);
    appendElement(registro, u"operacao", operacao);
    appendElement(registro, u"senha", dados.senharep);
    registro += QStringLiteral("</empregado>");
    return registro;
}

// The column of the first value going into the send record, other than the name, that holds
// a '<' or a '>'; empty when there is none.
QString campoComMarcacao(const DadosColaborador& dados, const QString& operacao, bool rep671)
{
    const std::pair<const char*, const QString*> campos[] = {
        {rep671 ? "cpf" : "pis", rep671 ? &dados.cpf : &dados.pis},
        {"idcracha", &dados.idcracha},
        {"usabiometria", &dados.usabiometria},
        {"operacao", &operacao},
        {"senharep", &dados.senharep},
    };
    for (const auto& [coluna, valor] : campos)
        if (valor->contains(u'<') || valor->contains(u'>'))
            return QLatin1String(coluna);
    return {};
}

// What the error box of a failed send says under "Falha: ": which clock, which employee.
QString detalheDaFalha(const CadastroRelogio& relogio, const QString& colaborador)
{
    return QStringLiteral("Relógio: ") + relogio.idrep + QStringLiteral(" - ") + relogio.descricao +
           QStringLiteral("\nColaborador: ") + colaborador;
}

} // namespace

void Visita::EnviaColaboradores()
{
    TabelasRelogio& tabelas = m_armazem.tabelas();
    try {
        // Read whole before any other statement: SQL Server allows none while a result is open.
        const std::vector<QVariantHash> fila = tabelas.filaEnvio();
        if (fila.empty()) {
            Gravalog(QStringLiteral("Sem lista de colaboradores para enviar"));
            return;
        }
        Gravalog(vlrep671 ? QStringLiteral("Iniciando envio dos colaboradores para relógio 671")
                          : QStringLiteral("Iniciando envio dos colaboradores"));
        AtualizaStatus(QStringLiteral("Envio funcionários"));

        for (std::size_t i = 0; i < fila.size(); ++i) {
            // Which clock and how far, while a slow clock takes its time over each employee.
            m_contexto.view.setStatusText(QStringLiteral("Enviando colaboradores %1 de %2 – %3")
                                              .arg(i + 1)
                                              .arg(fila.size())
                                              .arg(m_relogio.idrep));
            enviaDaFila(fila[i]);
        }
    } catch (const std::exception& e) {
        Gravalog(mensagem::falhaNaListaDeEnvio(mensagemDeErro(e)));
    }
}

void Visita::enviaDaFila(const QVariantHash& linha)
{
    const QString operacao = texto(linha, "operacao");
    const QString pisFila = texto(linha, "pis");

    // No employee of this company has the queued PIS: a record of empty fields would only
    // confuse the clock. The row stays queued until the application's data lets it go.
    // An employee that is found goes, even with an empty PIS (a Portaria 671 clock knows
    // it by CPF; any other clock refuses it and the failure is reported).
    if (!CarregaColaborador(pisFila)) {
        Gravalog(QStringLiteral("Colaborador não encontrado para o PIS ") + pisFila + QStringLiteral("; envio adiado"));
        gravaHistoricoDeEnvio(pisFila, operacao, kRetornoNaoEncontrado);
        return;
    }
    const DadosColaborador dados = tbDadosOperacao;
    const QString colaborador = (vlrep671 ? dados.cpf : dados.pis) + QStringLiteral(" - ") + dados.nome;
    // A value that could add or end an element of the record is never sent; the row stays
    // queued until the data is corrected. The value itself is not logged (it may be the
    // password).
    if (const QString coluna = campoComMarcacao(dados, operacao, vlrep671); !coluna.isEmpty()) {
        const QString motivo = QStringLiteral("o campo ") + coluna + QStringLiteral(" contém '<' ou '>'");
        Gravalog(mensagem::envioRecusado(colaborador, motivo));
        gravaHistoricoDeEnvio(dados.pis, operacao, QStringLiteral("Envio recusado: ") + motivo);
        return;
    }
    Gravalog(QStringLiteral("Enviando ") + colaborador);
    enviaAoRelogio(dados, operacao, colaborador);
}

void Visita::enviaAoRelogio(const DadosColaborador& dados, const QString& operacao, const QString& colaborador)
{
    const CadastroRelogio& relogioAtual = m_relogio;
    // One fresh clock window per employee, freed on every way out of this function.
    const std::unique_ptr<ClockView> janela = m_contexto.view.createClockWindow();
    TfTopData fTopData(*janela, sdkFactory(), this);
    janela->showWindow();
    m_contexto.view.processEvents();
    fTopData.Memo1.clear();
    fTopData.Memo1.append(registroEnvio(dados, operacao, vlrep671));

    if (fTopData.EnviaFuncionarios(relogioAtual.ip, relogioAtual.portaip, m_contexto.settings.cpfPadrao,
                                   m_contexto.settings.chaveComunicacao, kTempoEsperaEnvio)) {
        gravaHistoricoDeEnvio(dados.pis, operacao, kRetornoSucesso);
        RegistraEnvio(dados.pis, !ehOperacaoDeExclusao(operacao));
        return;
    }
    const QString falha = QStringLiteral("Falha: ") + fTopData.Resultado;
    // Logged as well, so the history and the daily file tell a failure from a success.
    Gravalog(mensagem::falhaNoEnvio(fTopData.Resultado, colaborador));
    gravaHistoricoDeEnvio(dados.pis, operacao, fTopData.Resultado);
    // Holds the system until an operator closes it; where no display can show it
    // the view returns at once and the logged line is the only trace. Nor does it wait
    // once the operator has closed the main window. The clock window, which would
    // go on saying "Aguarde..", is out of the way meanwhile.
    janela->closeWindow();
    if (!m_contexto.view.encerramentoPedido())
        m_contexto.view.showErrorBoxWithDetails(falha, detalheDaFalha(relogioAtual, colaborador));
}

// The send history: one row per queue row handled, with the outcome of its send. A row that
// cannot be written is reported and the pass goes on: the history is a trace, not the record
// of what the clock holds (that is tbcolabrep and the queue).
void Visita::gravaHistoricoDeEnvio(const QString& pis, const QString& operacao, const QString& retorno)
{
    try {
        m_armazem.tabelas().insereHistorico(m_relogio.idempresa, pis, operacao, retorno, m_contexto.programa);
    } catch (const std::exception& e) {
        Gravalog(mensagem::falha(QStringLiteral("Falha ao gravar histórico de envio: ") + mensagemDeErro(e)));
    }
}

bool Visita::CarregaColaborador(const QString& PisColaborador)
{
    // Several matches: the first the database returns.
    const std::optional<DadosColaborador> dados = Colaboradores(m_conexao).dados(m_relogio.idempresa, PisColaborador);
    tbDadosOperacao = dados.value_or(DadosColaborador{});
    return dados.has_value();
}

void Visita::RegistraEnvio(const QString& PisColaborador, bool Inclusao)
{
    const CadastroRelogio& r = m_relogio;
    Colaboradores colaboradores(m_conexao);
    if (Inclusao)
        colaboradores.coloca(r.idempresa, r.idrep, PisColaborador); // false: placed before, its row is there
    else
        colaboradores.retira(r.idempresa, r.idrep, PisColaborador);
    m_armazem.tabelas().marcaEnviado(Inclusao ? QStringLiteral("S") : QStringLiteral("N"), PisColaborador);
}

} // namespace topdata
