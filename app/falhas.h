#pragma once

// What happened, as a value: every history message is made here, with its words and its kind, by the
// code that knows what happened. The history box's colours, the visit's outcome (and so the cycle's
// summary, the alert count and the panel) read the kind and the reason, never the words.

#include <QString>

#include <exception>
#include <vector>

namespace topdata {

enum class TipoMensagem {
    Comum,
    Falha,  // something failed: a clock, a send, the database, the settings
    Alerta, // "ALERTA: ": something needs a person
};

// One history message: the text as logged, what kind it is and, for a failure, its short reason.
struct Mensagem {
    // An ordinary message (Comum): implicit, so that the many plain notes read as they are written.
    Mensagem(QString texto) // NOLINT(google-explicit-constructor)
        : texto(std::move(texto))
    {
    }
    Mensagem(QString texto, TipoMensagem tipo, QString motivo = {})
        : texto(std::move(texto))
        , tipo(tipo)
        , motivo(std::move(motivo))
    {
    }

    QString texto;
    TipoMensagem tipo = TipoMensagem::Comum;
    // A failure's reason in a few words, for the summary that ends a cycle ("sem resposta", "coleta:
    // Timeout", "envio: Erro"); empty for the other kinds.
    QString motivo;
};

// The messages that tell of a failure or an alert, each with its reason.
namespace mensagem {

// "Falha ao obter número do coletor: <result>": "sem resposta" on a timeout, "identificação: <result>"
// otherwise.
Mensagem semNumeroDoColetor(const QString& resultado);
// "Número do rep identificado é diferente do cadastrado: <idrep>/<serial number reported>".
Mensagem outroNumeroDeSerie(const QString& idrep, const QString& serie);
// "Falha ao conectar no banco de dados. Mensagem: <the database's text>".
Mensagem falhaAoConectar(const QString& erro);
// "Falha ao coletar: <why>".
Mensagem falhaAoColetar(const QString& motivo);
// "Falha: <result> (<PIS or CPF> - <name>)": a send the clock did not take.
Mensagem falhaNoEnvio(const QString& resultado, const QString& colaborador);
// "Falha ao preparar lista de colaboradores: <error>".
Mensagem falhaNaListaDeEnvio(const QString& erro);
// "Envio recusado (<employee>): <why>; envio adiado": a value that cannot be sent.
Mensagem envioRecusado(const QString& colaborador, const QString& motivo);
// Any other failure ("Falha ao …", "Reserva … passou …", "Registro NSR <n> deixado de lado …"): its reason is `motivo`,
// or the text itself.
Mensagem falha(const QString& texto, const QString& motivo = {});
// "Configuração inválida: <what>".
Mensagem configuracaoInvalida(const QString& oQue);
// "ALERTA: <what>".
Mensagem alerta(const QString& oQue);
// "EXCEÇÃO: " and the error's message (the database's text, in the operator's words where it has
// them), or "EXCEÇÃO: erro desconhecido" for anything else.
Mensagem excecao(const std::exception& e);
Mensagem excecao();

} // namespace mensagem

// One clock visited in a cycle, and why its visit failed (empty: it did not).
struct VisitaRelogio {
    QString idrep;
    QString falha;
};

// "Resumo: 18 de 20 relógios sem falha; falharam: <idrep> (sem resposta), <idrep> (envio: Timeout)",
// and "; não visitados: N" when some clocks of the list were not visited: a failure when any failed.
Mensagem linhaDeResumo(const std::vector<VisitaRelogio>& visitas, int naoVisitados = 0);

} // namespace topdata
