#pragma once

// Every SQL statement of the system, written once for both dialects. Values always travel
// as named parameters; only per-clock table names (already delimited by the dialect) are
// written into the text.

#include "db/dialect.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace topdata::sql {

// The active Topdata clocks.
QString listaRelogios();
// One clock row by its idrep (any maker, active or not).
QString relogioPorIdrep();
// The clocks that have a status (any row: the utility has visited them before).
QString relogiosComStatus();
// What fences a visit's writes: " and " + cerca, or nothing when there is no fence.
QString comCerca(const QString& cerca);
// True while :pdono holds the clock :pidrep with the generation :pgeracao (the visit's token), read so
// that a change of the hold waits for the end of the statement's transaction: appended to the
// condition of each write of a visit, it writes nothing once the hold has passed to another instance.
QString cerca(const SqlDialect& d, const QString& tabelaReserva);
// Status write of one clock (by idrep), fenced by `cerca` (empty: none).
QString atualizaStatus(const SqlDialect& d, const QString& cerca = {});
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
// Insert of one AFD line (with `cerca`, made only while that condition holds: a hold's fence), and the
// call of the import procedure with it; `emTurnos`: the call waits for its turn among every session of
// the database, instances on other machines included.
QString insereAfd(const SqlDialect& d, const QString& tabelaAfd, const QString& cerca = {});
QString importaAfd(const SqlDialect& d, bool emTurnos);
// What the collection keeps of each clock between cycles, and the records it set aside (tables of
// the utility's own in the AFD database, one row per clock / per record set aside); each does nothing
// when its table is there.
QString criaEstadoColeta(const SqlDialect& d, const QString& tabela);
QString criaQuarentena(const SqlDialect& d, const QString& tabela);
QString criaSemRegistro(const SqlDialect& d, const QString& tabela);
// The utility's times are kept in UTC (`coletaconcluidautc`, `datahorautc`); the columns of the
// server's local time an earlier version wrote (`coletaconcluida`, `datahora`) are still written beside
// them, for an earlier version still running, and read, as UTC, where the UTC one is empty.
// Columns an earlier version's state table and quarantine lack: (name, the step that adds it).
std::vector<std::pair<QString, QString>> colunasNovasDoEstado(const SqlDialect& d, const QString& tabela);
std::vector<std::pair<QString, QString>> colunasNovasDaQuarentena(const SqlDialect& d, const QString& tabela);
// The clock's row, with the highest NSR set aside (`maiorposto`), confirmed empty (`maiorvazio`), and
// its lines waiting for their import call (`importacoespendentes`) or refused by it (`importacoesrecusadas`);
// `coletaconcluida` in UTC.
QString leEstadoColeta(const SqlDialect& d, const QString& tabelaEstado, const QString& tabelaQuarentena,
                       const QString& tabelaVazios, const QString& tabelaImportacao);
// The clocks whose state says they were collected before (a cursor past NSR 1, or a collection ended).
QString relogiosJaColetados(const QString& tabelaEstado);
QString insereEstadoColeta(const QString& tabela);
QString gravaEstadoColeta(const QString& tabela, const QString& cerca = {});
// The note an earlier version kept of the line whose import was under way, forgotten.
QString esqueceLinhaPendente(const QString& tabela);

// The import state of the stored lines (a table of the utility's own): a line is noted pending ('P')
// in the transaction that stores it, and the note goes in the transaction of its import call; a line
// the procedure refused stays, 'R' with the procedure's message, until it is handed to it again.
QString criaImportacao(const SqlDialect& d, const QString& tabela);
QString marcaImportacaoPendente(const SqlDialect& d, const QString& tabela, const QString& cerca = {});
QString marcaImportada(const QString& tabela, const QString& cerca = {});
QString marcaImportacaoRecusada(const SqlDialect& d, const QString& tabela, const QString& cerca = {});
QString reabreImportacao(const SqlDialect& d, const QString& tabela, const QString& cerca = {});
// The calls of the import procedure marked beside the procedure's tables (SqlDialect::importCallMarks),
// one row per clock and NSR with the line called: a mark made now, or changed to another line of the
// same NSR (one row changed), or none when this very line was called already (no row changed); and the
// marks no longer needed: their line is in the clock's AFD table and no note of its NSR is pending.
QString criaChamadas(const SqlDialect& d, const QString& tabela);
QString anotaChamada(const QString& tabela);
QString esqueceChamadasGuardadas(const QString& tabela, const QString& tabelaAfd, const QString& tabelaImportacao,
                                 const QString& cerca = {});
// Lines of :pidrep in the state :psituacao (`nsr`, `linha`, `situacao`, `motivo`, `datahora`), by NSR.
QString listaImportacoes(const SqlDialect& d, const QString& tabela);

// Lines that came from a clock's AFD file (the companion tool's import-afd), by NSR, with the file.
QString criaOrigem(const SqlDialect& d, const QString& tabela);
QString anotaOrigem(const SqlDialect& d, const QString& tabela, const QString& cerca = {});
QString listaOrigem(const QString& tabela);

QString insereQuarentena(const SqlDialect& d, const QString& tabela, const QString& cerca = {});
// The records set aside of :pidrep (`nsr`, `motivo`, `conteudo`, `datahora` in UTC), by NSR.
QString listaQuarentena(const SqlDialect& d, const QString& tabela);
QString excluiQuarentena(const QString& tabela);
QString contaQuarentena(const QString& tabela);
QString postoNaQuarentena(const QString& tabela);
QString proximoPosto(const QString& tabela);
// A hand-back: the next pass collects again from :pnsr up what no table holds; and its pick-up.
QString devolveAPartirDe(const QString& tabela);
QString esqueceDevolucao(const QString& tabela, const QString& cerca = {});
// NSRs the clock confirmed holding no record, as ranges (`nsrde`, `nsrate`).
QString insereSemRegistro(const QString& tabela, const QString& cerca = {});
QString proximoSemRegistro(const SqlDialect& d, const QString& tabela);
QString listaSemRegistro(const QString& tabela);
QString marcaColetaConcluida(const SqlDialect& d, const QString& tabela, const QString& cerca = {});
// The count of a clock's stored lines kept in its state (`linhas`, up to the NSR `linhasate`): brought up
// to date by what was stored above it, or counted whole when there is none; and dropped, to be counted
// whole again, after lines were stored below it.
QString contaLinhasGuardadas(const QString& tabelaEstado, const QString& tabelaAfd, const QString& cerca = {});
QString esqueceContaDeLinhas(const QString& tabelaEstado);

// Which instance holds a clock (`tbcoletaposse`), by the server's clock in UTC: :pdono takes or renews
// it for :psegundos when it is free, its hold has ended, or :pdono holds it already, the generation
// (`geracao`) moving on whenever the holder changes; who holds it and in which generation; the first
// hold of a clock; a renewal by the holder of that generation only; and the end of a hold, now or
// :psegundos from now, by its holder only. Every hold with its holder and whether it is in force
// (`vigente`).
QString criaReserva(const SqlDialect& d, const QString& tabela);
QString tomaReserva(const SqlDialect& d, const QString& tabela);
QString donoReserva(const QString& tabela);
QString assumeReserva(const SqlDialect& d, const QString& tabela); // from :panterior, known to be gone
QString insereReserva(const SqlDialect& d, const QString& tabela);
QString renovaReserva(const SqlDialect& d, const QString& tabela);
QString liberaReserva(const SqlDialect& d, const QString& tabela);
QString reservas(const SqlDialect& d, const QString& tabela);
// The instances alive (`tbcoletainstancia`): a row each, renewed for :psegundos; those in force.
QString criaInstancias(const SqlDialect& d, const QString& tabela);
QString anunciaInstancia(const SqlDialect& d, const QString& tabela);
QString insereInstancia(const SqlDialect& d, const QString& tabela);
QString instanciasVivas(const SqlDialect& d, const QString& tabela);

// What an operator reads of the active clocks: the rows of the clock list with their last status.
QString situacaoRelogios();
// The same of one clock, by :pidrep.
QString situacaoRelogio();
// The lines of a clock's AFD table in NSR order (`nsr`, `conteudo`), and how many there are (`qtde`).
QString linhasAfd(const QString& tabelaAfd);
QString nsrsGuardados(const QString& tabelaAfd);
QString contaLinhasAfd(const QString& tabelaAfd);
// The rows whose NSR sorts above :pnsr (`qtde`): what was stored since a count.
QString contaLinhasAcima(const QString& tabelaAfd);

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
