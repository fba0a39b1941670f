/*
 * Builds the log messages for failures and alerts, and the line that sums up a set of visits. The
 * failure builders pair a full text with a reason, mostly shorter, that can be quoted elsewhere,
 * as the summary does with each visit's failure. Nothing is logged here: the functions only return
 * values, and the caller decides what to do with them.
 */
#include "app/falhas.h"

#include "db/database.h"

#include <QStringList>

namespace topdata::mensagem {

// Only the exact result "Timeout" gets the reason "sem resposta"; another result, say "X", gives
// "identificação: X".
Mensagem semNumeroDoColetor(const QString& resultado)
{
    return {QStringLiteral("Falha ao obter número do coletor: ") + resultado, TipoMensagem::Falha,
            resultado == QLatin1String("Timeout") ? QStringLiteral("sem resposta")
                                                  : QStringLiteral("identificação: ") + resultado};
}

Mensagem outroNumeroDeSerie(const QString& idrep, const QString& serie)
{
    // The registered number comes first and the one the clock reported second; the reason keeps
    // only the latter.
    return {QStringLiteral("Número do rep identificado é diferente do cadastrado: ") + idrep + QLatin1Char('/') + serie,
            TipoMensagem::Falha, QStringLiteral("informa o número de série ") + serie};
}

Mensagem falhaAoConectar(const QString& erro)
{
    return falha(QStringLiteral("Falha ao conectar no banco de dados. Mensagem: ") + erro);
}

Mensagem falhaAoColetar(const QString& motivo)
{
    return {QStringLiteral("Falha ao coletar: ") + motivo, TipoMensagem::Falha, QStringLiteral("coleta: ") + motivo};
}

Mensagem falhaNoEnvio(const QString& resultado, const QString& colaborador)
{
    // The employee appears in the text alone, so failures with the same result share one reason
    // whoever was being sent.
    return {QStringLiteral("Falha: ") + resultado + QStringLiteral(" (") + colaborador + QLatin1Char(')'),
            TipoMensagem::Falha, QStringLiteral("envio: ") + resultado};
}

Mensagem falhaNaListaDeEnvio(const QString& erro)
{
    return {QStringLiteral("Falha ao preparar lista de colaboradores: ") + erro, TipoMensagem::Falha,
            QStringLiteral("envio: ") + erro};
}

Mensagem envioRecusado(const QString& colaborador, const QString& motivo)
{
    // The reason is fixed; which field caused the refusal is told only in the text.
    return {QStringLiteral("Envio recusado (") + colaborador + QStringLiteral("): ") + motivo +
                QStringLiteral("; envio adiado"),
            TipoMensagem::Falha, QStringLiteral("envio recusado")};
}

Mensagem falha(const QString& texto, const QString& motivo)
{
    // With an empty reason the whole text serves as the reason.
    return {texto, TipoMensagem::Falha, motivo.isEmpty() ? texto : motivo};
}

Mensagem configuracaoInvalida(const QString& oQue)
{
    return falha(QStringLiteral("Configuração inválida: ") + oQue);
}

Mensagem alerta(const QString& oQue)
{
    return {QStringLiteral("ALERTA: ") + oQue, TipoMensagem::Alerta};
}

Mensagem excecao(const std::exception& e)
{
    const QString texto = mensagemDeErro(e);
    return {QStringLiteral("EXCEÇÃO: ") + texto, TipoMensagem::Falha, QStringLiteral("erro: ") + texto};
}

// For a catch-all handler, where there is no exception object to take a text from.
Mensagem excecao()
{
    return {QStringLiteral("EXCEÇÃO: erro desconhecido"), TipoMensagem::Falha,
            QStringLiteral("erro: erro desconhecido")};
}

} // namespace topdata::mensagem

namespace topdata {

Mensagem linhaDeResumo(const std::vector<VisitaRelogio>& visitas, int naoVisitados)
{
    QStringList falharam;
    for (const VisitaRelogio& v : visitas)
        if (!v.falha.isEmpty())
            falharam << v.idrep + QStringLiteral(" (") + v.falha + QLatin1Char(')');
    // Clocks not visited are outside this total. Three visits with one failure give "2 de 3
    // relógios sem falha" and then the failed clock with its reason in parentheses; no visits give
    // "0 de 0 relógios".
    const qsizetype total = qsizetype(visitas.size());
    QString linha = QStringLiteral("Resumo: %1 de %2 %3 sem falha")
                        .arg(total - falharam.size())
                        .arg(total)
                        .arg(total == 1 ? QStringLiteral("relógio") : QStringLiteral("relógios"));
    if (!falharam.isEmpty())
        linha += QStringLiteral("; falharam: ") + falharam.join(QStringLiteral(", "));
    if (naoVisitados > 0)
        linha += QStringLiteral("; não visitados: %1").arg(naoVisitados);
    // Only failed visits make the line a failure; unvisited clocks are mentioned but leave the
    // type as it is.
    return {linha, falharam.isEmpty() ? TipoMensagem::Comum : TipoMensagem::Falha};
}

} // namespace topdata
