#include "app/falhas.h"

#include "db/database.h"

#include <QStringList>

namespace topdata {

namespace {

const QString kSemNumero = QStringLiteral("Falha ao obter número do coletor: ");
const QString kOutroNumero = QStringLiteral("Número do rep identificado é diferente do cadastrado: ");
const QString kFalhaColeta = QStringLiteral("Falha ao coletar: ");
const QString kFalhaEnvio = QStringLiteral("Falha: ");
const QString kFalhaFila = QStringLiteral("Falha ao preparar lista de colaboradores: ");
const QString kEnvioRecusado = QStringLiteral("Envio recusado (");
const QString kExcecao = QStringLiteral("EXCEÇÃO: ");
const QString kFalha = QStringLiteral("Falha");
const QString kConfiguracao = QStringLiteral("Configuração inválida: ");
const QString kAlerta = QStringLiteral("ALERTA: ");
const QString kResumo = QStringLiteral("Resumo: ");
// Between a history line's time and its message.
const QString kSeparador = QStringLiteral(" - ");

} // namespace

QString linhaDeExcecao(const std::exception& e)
{
    return kExcecao + mensagemDeErro(e);
}

QString linhaDeExcecao()
{
    return kExcecao + QStringLiteral("erro desconhecido");
}

bool ehExcecao(const QString& mensagem)
{
    return mensagem.startsWith(kExcecao);
}

QString motivoDeFalha(const QString& m)
{
    if (m.startsWith(kSemNumero)) {
        const QString resultado = m.mid(kSemNumero.size());
        return resultado == QLatin1String("Timeout") ? QStringLiteral("sem resposta")
                                                     : QStringLiteral("identificação: ") + resultado;
    }
    if (m.startsWith(kOutroNumero)) // "<idrep>/<serial number reported>"
        return QStringLiteral("informa o número de série ") + m.mid(kOutroNumero.size()).section(QLatin1Char('/'), -1);
    if (m.startsWith(kFalhaColeta))
        return QStringLiteral("coleta: ") + m.mid(kFalhaColeta.size());
    if (m.startsWith(kFalhaEnvio)) // "Falha: <result> (<PIS or CPF> - <name>)"
        return QStringLiteral("envio: ") + m.mid(kFalhaEnvio.size()).section(QStringLiteral(" ("), 0, 0);
    if (m.startsWith(kFalhaFila))
        return QStringLiteral("envio: ") + m.mid(kFalhaFila.size());
    if (m.startsWith(kEnvioRecusado))
        return QStringLiteral("envio recusado");
    if (m.startsWith(kExcecao))
        return QStringLiteral("erro: ") + m.mid(kExcecao.size());
    if (m.startsWith(kFalha) || m.startsWith(kConfiguracao))
        return m;
    return {};
}

TipoMensagem tipoDaMensagem(const QString& mensagem)
{
    if (mensagem.startsWith(kAlerta))
        return TipoMensagem::Alerta;
    if (!motivoDeFalha(mensagem).isEmpty())
        return TipoMensagem::Falha;
    if (mensagem.startsWith(kResumo) && mensagem.contains(QLatin1String("; falharam: ")))
        return TipoMensagem::Falha;
    return TipoMensagem::Comum;
}

TipoMensagem tipoDaLinha(const QString& linha)
{
    const qsizetype separador = linha.indexOf(kSeparador);
    return separador < 0 ? TipoMensagem::Comum : tipoDaMensagem(linha.mid(separador + kSeparador.size()));
}

QString linhaDeResumo(const std::vector<VisitaRelogio>& visitas, int naoVisitados)
{
    QStringList falharam;
    for (const VisitaRelogio& v : visitas)
        if (!v.falha.isEmpty())
            falharam << v.idrep + QStringLiteral(" (") + v.falha + QLatin1Char(')');
    const qsizetype total = qsizetype(visitas.size());
    QString linha = QStringLiteral("Resumo: %1 de %2 %3 sem falha")
                        .arg(total - falharam.size())
                        .arg(total)
                        .arg(total == 1 ? QStringLiteral("relógio") : QStringLiteral("relógios"));
    if (!falharam.isEmpty())
        linha += QStringLiteral("; falharam: ") + falharam.join(QStringLiteral(", "));
    if (naoVisitados > 0)
        linha += QStringLiteral("; não visitados: %1").arg(naoVisitados);
    return linha;
}

} // namespace topdata
