#pragma once

// What the collection keeps about one clock between cycles, in tables of the utility's own in the AFD
// database:
// - `tbcoletaestado`, one row per clock: the cursor (`proximonsr`: every NSR below it is accounted
//   for), a record failing at the same NSR cycle after cycle, the failed visits in a row behind the
//   alert, and a hand-back waiting for the next pass;
// - `tbcoletaquarentena`, the records set aside (one row per clock and NSR, the line byte for byte);
// - `tbcoletasemregistro`, the NSRs the clock confirmed holding no record, as ranges;
// - `tbcoletaimportacao`, the stored lines whose import call has not committed yet, or that the
//   procedure refused (one row per clock and NSR).
// With the clock's AFD table, every NSR from 1 to the highest the clock handed out is in exactly one
// of four states: stored, set aside, confirmed empty, or not yet collected; and a stored line is
// imported unless its row in `tbcoletaimportacao` says otherwise.
//
// Written under a hold (setCerca), every write is conditioned on the hold in the same statement: once
// another instance holds the clock, a write changes nothing and throws PossePerdida.

#include "db/database.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace topdata {

inline const QString kTabelaEstadoColeta = QStringLiteral("tbcoletaestado");
inline const QString kTabelaQuarentena = QStringLiteral("tbcoletaquarentena");
inline const QString kTabelaSemRegistro = QStringLiteral("tbcoletasemregistro");
inline const QString kTabelaImportacao = QStringLiteral("tbcoletaimportacao");
inline const QString kTabelaOrigem = QStringLiteral("tbcoletaorigem"); // lines that came from an AFD file
inline const QString kTabelaReserva = QStringLiteral("tbcoletaposse"); // which instance visits a clock (ReservaRelogio)
inline const QString kTabelaInstancias = QStringLiteral("tbcoletainstancia"); // the instances alive

// A hold on a clock as a visit's writes are fenced by: its holder and the generation it took.
struct Cerca {
    QString dono;
    qint64 geracao = 0;
};

// A write of a visit found the clock held by another instance (or in another generation of the hold):
// it changed nothing, and nothing more may be written for the clock.
class PossePerdida : public std::runtime_error {
public:
    explicit PossePerdida(const QString& idrep)
        : std::runtime_error("hold lost")
        , idrep(idrep)
    {
    }
    QString idrep;
};

// Failed visits in a row after which a clock is alerting.
inline constexpr int kCiclosAteAlertar = 3;

struct EstadoColeta {
    int proximoNsr = 0;          // every NSR below it is accounted for (0: a store older than this row)
    int nsrEmFalha = 0;          // NSR at which the last collections stopped on a record failure (0: none)
    QString motivoDoNsrEmFalha;  // why, as a short code
    int ciclosNoNsrEmFalha = 0;  // consecutive cycles that stopped there for that reason
    int visitasComFalha = 0;     // consecutive visits that failed in any way
    QString motivoDaUltimaFalha; // what went wrong in the last of them
    int devolverDesde = 0;       // a hand-back: collect again from this NSR up what no table holds (0: none)
    QString linhaPendente;       // an earlier version's note of a line whose import call may not have happened
    QDateTime coletaConcluida;   // when a collection last ran to the clock's end signal, in local time (null: never)
    // The clock's stored lines as counted at the end of its last collection, up to the stored NSR
    // `linhasAte` (none: not counted yet, or to be counted again).
    std::optional<int> linhas;
    QString linhasAte;
    // Read only: the highest NSR set aside and the highest confirmed empty (0: none).
    int maiorPosto = 0;
    int maiorSemRegistro = 0;
    // Read only: stored lines waiting for their import call, and lines the procedure refused.
    int importacoesPendentes = 0;
    int importacoesRecusadas = 0;

    // Why this clock is alerting; empty when it is not.
    QString alerta() const;
    // The record that failed cycle after cycle is behind us.
    void esqueceNsrEmFalha()
    {
        nsrEmFalha = 0;
        motivoDoNsrEmFalha.clear();
        ciclosNoNsrEmFalha = 0;
    }
};

struct RegistroQuarentena {
    int nsr = 0;
    QString motivo;
    QString conteudo;   // the line as the clock sent it; empty when there was none
    QDateTime datahora; // when it was set aside, in local time
};

// A stored line whose import has not committed: pending, or refused by the procedure (`motivo`).
struct ImportacaoAberta {
    int nsr = 0;
    QString linha;
    QString motivo;
    QDateTime datahora; // UTC
};

// A time as the database hands back a column of SqlDialect::utcNow() read through SqlDialect::utcRead
// (seconds since 1970, a timestamp without a zone that is UTC, or one with its zone), in UTC; null for
// a null.
QDateTime instanteUtc(const QVariant& valor);

// A range of NSRs, both ends included.
struct IntervaloNsr {
    int de = 0;
    int ate = 0;
};

class ControleColeta final {
public:
    // `idrep` exactly as read from the clock row.
    ControleColeta(Database& db, const QString& databaseAfd, const QString& idrep);

    // Creates the tables the catalog says are missing, and the columns an earlier version's lack (a column
    // another instance added meanwhile is no failure); when everything is there, reads of the catalog and
    // nothing else. Returns what could not be created,
    // naming the table and the right the login lacks ("" when nothing failed); throws DbError when the
    // catalog cannot be read.
    QString preparaTabelas();
    // Whether the catalog lists `tabela` (undelimited) in the AFD database; throws when it cannot be read.
    bool tabelaExiste(const QString& tabela);
    // Every table the catalog lists in the AFD database, its name in lower case: one read for the whole
    // fleet, compared in memory. Throws when the catalog cannot be read.
    QSet<QString> tabelasDoBancoAfd();
    // The idreps whose collection state says they were collected before (the cursor past NSR 1, or a
    // collection ended): a clock of these whose AFD table is gone is not given a new empty one. Empty
    // when the state cannot be read (no collection ever ran).
    QSet<QString> relogiosJaColetados();

    // Every write from here on is fenced by this hold: its condition and parameters, for a write of
    // another table; and a check that throws PossePerdida when it is no longer this visit's.
    void setCerca(const Cerca& cerca);
    const QString& textoCerca() const { return m_textoCerca; }
    SqlParams parametrosCerca() const;
    void confirmaPosse();
    // The clock's row, created (with the tables, when they are missing) on first use.
    EstadoColeta carrega();
    // The clock's row as it is, without creating anything; nothing when there is none (yet).
    std::optional<EstadoColeta> consulta();
    // Everything but the pending line, the hand-back and the time of the last completed collection.
    void grava(const EstadoColeta& estado);
    void marcaColetaConcluida(); // now, by the database server's clock
    void esqueceLinhaPendente(); // an earlier version's note, taken over by the import state
    // The kept count of the clock's stored lines brought up to date (end of a collection), or dropped
    // after lines were stored below the last one counted (an AFD file's).
    void contaLinhasGuardadas(const QString& tabelaAfd);
    void esqueceContaDeLinhas();

    // The import state of a stored line: noted pending (in the transaction of its insert), its note
    // gone once the call has committed (false: it was not pending), refused with the procedure's
    // message, pending again to be handed to the procedure once more (false: it was not refused).
    void marcaImportacaoPendente(int nsr, const QString& linha);
    bool marcaImportada(int nsr);
    void marcaImportacaoRecusada(int nsr, const QString& motivo);
    bool reabreImportacao(int nsr);
    // Where the import call and the AFD database commit apart (SqlDialect::importCallMarks), the call of
    // `linha` marked in the call's transaction: false when it was marked already, that is, the call was
    // made by a pass that did not live to store the line or end its note. True where nothing is marked.
    bool anotaChamada(const QString& nsr, const QString& linha);
    // The marks whose line the clock's AFD table holds with no note pending: no longer needed.
    void esqueceChamadasGuardadas(const QString& tabelaAfd);
    std::vector<ImportacaoAberta> importacoesPendentes();
    std::vector<ImportacaoAberta> importacoesRecusadas();

    // A stored line that came from the clock's AFD file `arquivo` (not from a collection), and every such
    // line's NSR with its file.
    void anotaOrigem(int nsr, const QString& arquivo);
    std::vector<std::pair<int, QString>> origens();

    // False when the record was set aside already: nothing is written then.
    bool poeEmQuarentena(int nsr, const QString& motivo, const QString& linha);
    std::vector<RegistroQuarentena> quarentena();
    void retiraDaQuarentena(int nsr);
    int contaQuarentena();
    // The lowest NSR at or above `nsr` that is set aside (0: none).
    int proximoPosto(int nsr);

    // NSRs the clock confirmed holding no record.
    void gravaSemRegistro(IntervaloNsr intervalo);
    // The first such range that ends at or above `nsr`.
    std::optional<IntervaloNsr> proximoSemRegistro(int nsr);
    std::vector<IntervaloNsr> semRegistro();

    // Asks the next pass to collect again, from `nsr` up, every NSR no table holds; and, once the
    // pass has moved its cursor down, forgets the request it read (not a newer one).
    void devolveAPartirDe(int nsr);
    void esqueceDevolucao(int nsr);

private:
    // A fenced write: the statement with the fence's condition, run with its parameters; 0 rows changed
    // where one was meant throws PossePerdida (`umaLinha`).
    int escreve(const QString& sql, SqlParams params, bool umaLinha);
    // preparaTabelas' two steps, given the tables the catalog lists: the tables missing made, and the
    // columns an earlier version's tables lack added; each returns the first thing it could not do.
    QString criaTabelasQueFaltam(const QStringList& existentes);
    QString acrescentaColunasQueFaltam(const QStringList& existentes);
    std::vector<ImportacaoAberta> importacoes(const QString& situacao);

    Database& m_db;
    QString m_databaseAfd;
    QString m_idrep;
    std::optional<Cerca> m_cerca;
    QString m_textoCerca; // the fence's condition, "" without one
    QString m_importacao;
    QString m_origem;
    QString m_estado;
    QString m_quarentena;
    QString m_semRegistro;
    QString m_reserva;
    QString m_chamadas;     // "" where the dialect needs no marks of the calls
    QString m_anotaChamada; // its statement, built once: it runs for every line stored
};

} // namespace topdata
