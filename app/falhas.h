#pragma once

// What a history message says went wrong: the short reason a clock failed, for the summary line
// that ends a cycle, and the kind of a line, for the history box to make failures and alerts stand
// out. Read from the messages themselves, so the daily file and the history stay exactly as logged.

#include <QString>

#include <exception>
#include <vector>

namespace topdata {

enum class TipoMensagem {
    Comum,
    Falha,  // something failed: a clock, a send, the database, the settings
    Alerta, // "ALERTA: ": something needs a person
};

TipoMensagem tipoDaMensagem(const QString& mensagem);
// The same for a history line ("hh:mm:ss,zzz - " and the message); a blank line is Comum.
TipoMensagem tipoDaLinha(const QString& linha);

// The reason a failure message gives for its clock, in a few words ("sem resposta", "coleta:
// Timeout", "envio: Erro"); empty when the message tells of no failure.
QString motivoDeFalha(const QString& mensagem);

// The history line of an exception a pass or the cycle caught: "EXCEÇÃO: " and the error's message (the database's
// text, in the operator's words where it has them), or "EXCEÇÃO: erro desconhecido" for anything else. The one place
// that writes the prefix tipoDaMensagem and motivoDeFalha read.
QString linhaDeExcecao(const std::exception& e);
QString linhaDeExcecao();
// Whether a message is such a line.
bool ehExcecao(const QString& mensagem);

// One clock visited in a cycle, and the first failure logged during its visit (empty: none).
struct VisitaRelogio {
    QString idrep;
    QString falha;
};

// "Resumo: 18 de 20 relógios sem falha; falharam: <idrep> (sem resposta), <idrep> (envio: Timeout)",
// and "; não visitados: N" when some clocks of the list were not visited.
QString linhaDeResumo(const std::vector<VisitaRelogio>& visitas, int naoVisitados = 0);

} // namespace topdata
