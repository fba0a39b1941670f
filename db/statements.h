#pragma once

// Every SQL statement of the system, written once for both dialects. Values always travel
// as named parameters; only per-clock table names (already delimited by the dialect) are
// written into the text.

#include "db/dialect.h"

#include <QString>
#include <QStringList>

namespace topdata::sql {

// The active Topdata clocks.
QString listaRelogios();
// One clock row by its idrep (any maker, active or not).
QString relogioPorIdrep();
// The clocks that have a status (any row: the utility has visited them before).
QString relogiosComStatus();
// Status write of one clock (by idrep).
QString atualizaStatus(const SqlDialect& d);
// Seeks on the key of a clock's AFD table (`nsr`, nine digits as text, sorts as the number does):
// up to `linhas` NSRs below :pnsr, highest first; up to `linhas` NSRs at or above :pnsr,
// lowest first; and how many rows (`qtde`) hold an NSR that sorts above every number.
QString nsrsAbaixoDe(const SqlDialect& d, const QString& tabelaAfd, int linhas);
QString nsrsAPartirDe(const SqlDialect& d, const QString& tabelaAfd, int linhas);
QString contaNsrsAcimaDosNumeros(const QString& tabelaAfd);
// The line a clock's AFD table holds under a given NSR (`conteudo`; no row when none).
QString conteudoNsr(const QString& tabelaAfd);
// Creation of a clock's AFD table.
QString criaTabelaAfd(const SqlDialect& d, const QString& tabelaAfd);
// Insert of one AFD line, and the call of the import procedure with it; `emTurnos`: the call waits for
// its turn among every session of the database, instances on other machines included.
QString insereAfd(const SqlDialect& d, const QString& tabelaAfd);
QString importaAfd(const SqlDialect& d, bool emTurnos);
// What the collection keeps of each clock between cycles, and the records it set aside (tables of
// the utility's own in the AFD database, one row per clock / per record set aside); each does nothing
// when its table is there.
QString criaEstadoColeta(const SqlDialect& d, const QString& tabela);
QString criaQuarentena(const SqlDialect& d, const QString& tabela);
QString criaSemRegistro(const SqlDialect& d, const QString& tabela);
// Columns an earlier version's state table lacks.
QStringList adicionaColunasEstado(const QString& tabela);
// The clock's row, with the highest NSR set aside (`maiorposto`) and confirmed empty (`maiorvazio`).
QString leEstadoColeta(const QString& tabelaEstado, const QString& tabelaQuarentena, const QString& tabelaVazios);
QString insereEstadoColeta(const QString& tabela);
QString gravaEstadoColeta(const QString& tabela);
QString marcaLinhaPendente(const QString& tabela);
QString limpaLinhaPendente(const QString& tabela);
QString limpaLinhaPendenteEAvanca(const QString& tabela); // and sets proximonsr

QString insereQuarentena(const SqlDialect& d, const QString& tabela);
QString listaQuarentena(const QString& tabela);
QString excluiQuarentena(const QString& tabela);
QString contaQuarentena(const QString& tabela);
QString postoNaQuarentena(const QString& tabela);
QString proximoPosto(const QString& tabela);
// A hand-back: the next pass collects again from :pnsr up what no table holds; and its pick-up.
QString devolveAPartirDe(const QString& tabela);
QString esqueceDevolucao(const QString& tabela);
// NSRs the clock confirmed holding no record, as ranges (`nsrde`, `nsrate`).
QString insereSemRegistro(const QString& tabela);
QString proximoSemRegistro(const SqlDialect& d, const QString& tabela);
QString listaSemRegistro(const QString& tabela);
QString marcaColetaConcluida(const SqlDialect& d, const QString& tabela);

// Which instance holds a clock (`tbcoletareserva`): :pdono takes or renews it for :psegundos when it
// is free, its hold has ended, or :pdono holds it already; who holds it (`dono`); the first hold of a
// clock; and the end of a hold, now or :psegundos from now, by its holder only.
QString criaReserva(const SqlDialect& d, const QString& tabela);
QString tomaReserva(const SqlDialect& d, const QString& tabela);
QString donoReserva(const QString& tabela);
QString assumeReserva(const SqlDialect& d, const QString& tabela); // from :panterior, known to be gone
QString insereReserva(const SqlDialect& d, const QString& tabela);
QString liberaReserva(const SqlDialect& d, const QString& tabela);

// What an operator reads of the active clocks: the rows of the clock list with their last status.
QString situacaoRelogios();
// The same of one clock, by :pidrep.
QString situacaoRelogio();
// The lines of a clock's AFD table in NSR order (`nsr`, `conteudo`), and how many there are (`qtde`).
QString linhasAfd(const QString& tabelaAfd);
QString contaLinhasAfd(const QString& tabelaAfd);

// The send queue of a clock, with the derived column `operacao`.
QString filaEnvio(const QString& tabelaEnvio);
// The data of one employee of a company.
QString dadosColaborador(const SqlDialect& d);
// Placement of an employee on a clock, and its removal.
QString insereColabRep(const SqlDialect& d);
QString excluiColabRep();
// A queue row marked sent.
QString marcaEnviado(const QString& tabelaEnvio);
// One row of a clock's send history.
QString insereHistorico(const SqlDialect& d, const QString& tabelaHistorico);

} // namespace topdata::sql
