#pragma once

// relogio-topdata's operations of the clock window against one clock: the one run of them all (the
// command line read, the operation, its outcome printed) and the call of each operation, which the
// subcommands' table (linhadecomando.cpp) names row by row.
//
// Output: "Resultado: " and the operation's outcome text, then "Memo1: N" followed by the N lines of Memo1, then
// "mmDigitais: N" followed by its N lines. ColetaNSR prints each collected line first, as it arrives.
// Exit status: 0 when the operation succeeded, 1 when it failed, 2 when the command line or a file was wrong.

#include "clock/tftopdata.h"

#include <QString>

namespace topdata {

class LinhaDeComando;

// What the command line gives an operation.
struct ArgumentosRelogio {
    QString ip;
    int porta = 0;
    QString cpf;
    QString chave;
    int nsr = 1;
    QString nome, local, tipo, documento, cei;
};

// One operation of the clock window: true when it succeeded.
using OperacaoRelogio = bool (*)(TfTopData&, const ArgumentosRelogio&);

// Runs `operacao` against the clock the command line names, prints its outcome; the exit status.
int executaNoRelogio(const LinhaDeComando& linha, OperacaoRelogio operacao);

// An operation that takes the clock's address, the CPF and the key alone.
template <bool (TfTopData::*Op)(const QString&, int, const QString&, const QString&, int)>
bool operacaoSimples(TfTopData& t, const ArgumentosRelogio& a)
{
    return (t.*Op)(a.ip, a.porta, a.cpf, a.chave, 0);
}

// The subcommand's handler for `Op`, for the subcommands' table.
template <OperacaoRelogio Op>
int noRelogio(const LinhaDeComando& linha)
{
    return executaNoRelogio(linha, Op);
}

} // namespace topdata
