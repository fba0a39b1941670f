#pragma once

// What the collection keeps about one clock between cycles, in three tables of the utility's own in
// the AFD database:
// - `tbcoletaestado`, one row per clock: the cursor (`proximonsr`: every NSR below it is accounted
//   for), a record failing at the same NSR cycle after cycle, the failed visits in a row behind the
//   alert, a hand-back waiting for the next pass, and the line whose import is under way;
// - `tbcoletaquarentena`, the records set aside (one row per clock and NSR, the line byte for byte);
// - `tbcoletasemregistro`, the NSRs the clock confirmed holding no record, as ranges.
// With the clock's AFD table, every NSR from 1 to the highest the clock handed out is in exactly one
// of four states: stored, set aside, confirmed empty, or not yet collected.

#include "db/database.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace topdata {

inline const QString kTabelaEstadoColeta = QStringLiteral("tbcoletaestado");
inline const QString kTabelaQuarentena = QStringLiteral("tbcoletaquarentena");
inline const QString kTabelaSemRegistro = QStringLiteral("tbcoletasemregistro");
inline const QString kTabelaReserva = QStringLiteral("tbcoletareserva"); // which instance visits a clock (ReservaRelogio)

// Failed visits in a row after which a clock is alerting.
inline constexpr int kCiclosAteAlertar = 3;

struct EstadoColeta {
    int proximoNsr = 0;        // every NSR below it is accounted for (0: a store older than this row)
    int falhaNsr = 0;          // NSR at which the last collections stopped on a record failure (0: none)
    QString falhaMotivo;       // why, as a short code
    int falhaCiclos = 0;       // consecutive cycles that stopped there for that reason
    int ciclosFalha = 0;       // consecutive visits that failed in any way
    QString motivoFalha;       // what went wrong in the last of them
    int devolverDesde = 0;     // a hand-back: collect again from this NSR up what no table holds (0: none)
    QString linhaPendente;     // a stored line whose import call may not have happened
    QDateTime coletaConcluida; // when a collection last ran to the clock's end signal (null: never)
    // Read only: the highest NSR set aside and the highest confirmed empty (0: none).
    int maiorPosto = 0;
    int maiorSemRegistro = 0;

    // Why this clock is alerting; empty when it is not.
    QString alerta() const;
};

struct RegistroQuarentena {
    int nsr = 0;
    QString motivo;
    QString conteudo; // the line as the clock sent it; empty when there was none
    QDateTime datahora;
};

// A range of NSRs, both ends included.
struct IntervaloNsr {
    int de = 0;
    int ate = 0;
};

class ControleColeta final {
public:
    // `idrep` exactly as read from the clock row.
    ControleColeta(Database& db, const QString& databaseAfd, const QString& idrep);

    // Creates the tables when they are missing, and the columns an earlier version's lack. Returns
    // what could not be created, naming the table and the right the login lacks ("" when nothing failed).
    QString preparaTabelas();
    // The clock's row, created (with the tables, when they are missing) on first use.
    EstadoColeta carrega();
    // The clock's row as it is, without creating anything; nothing when there is none (yet).
    std::optional<EstadoColeta> consulta();
    // Everything but the pending line, the hand-back and the time of the last completed collection.
    void grava(const EstadoColeta& estado);
    void marcaColetaConcluida(); // now, by the database server's clock

    // The line whose insert and import are under way, and its end; with `proximoNsr`, the cursor
    // moves in the same statement.
    void marcaPendente(const QString& linha);
    void limpaPendente(std::optional<int> proximoNsr = std::nullopt);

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
    Database& m_db;
    QString m_idrep;
    QString m_estado;
    QString m_quarentena;
    QString m_semRegistro;
    QString m_reserva;
};

} // namespace topdata
