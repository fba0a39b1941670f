#pragma once

// What the collection keeps about one clock between cycles, in two tables of the utility's own in
// the AFD database: `tbcoletaestado` (one row per clock: where the next collection starts, a record
// failing at the same NSR cycle after cycle, the counters behind the alerts, and the line whose
// import is under way) and `tbcoletaquarentena` (the records set aside, line byte for byte).

#include "db/database.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace topdata {

inline const QString kTabelaEstadoColeta = QStringLiteral("tbcoletaestado");
inline const QString kTabelaQuarentena = QStringLiteral("tbcoletaquarentena");

// Cycles in a row after which a clock that keeps failing is alerting.
inline constexpr int kCiclosAteAlertar = 3;

struct EstadoColeta {
    int proximoNsr = 0;        // first NSR not dealt with yet (0: not known)
    int falhaNsr = 0;          // NSR at which the last collections stopped on a record failure (0: none)
    QString falhaMotivo;       // why, as a short code
    int falhaCiclos = 0;       // consecutive cycles that stopped there for that reason
    int ciclosFalha = 0;       // consecutive cycles whose collection failed or set a record aside
    int ciclosSemResposta = 0; // consecutive cycles whose identity check failed
    int ciclosSemAvanco = 0;   // consecutive cycles in which records came and the NSR did not advance
    QString linhaPendente;     // a stored line whose import call may not have happened
    QDateTime coletaConcluida; // when a collection last ran to the clock's end signal (null: never)

    // Why this clock is alerting, one text per reason; empty when it is not.
    QStringList alertas() const;
};

struct RegistroQuarentena {
    int nsr = 0;
    QString motivo;
    QString conteudo; // the line as the clock sent it; empty when there was none
    QDateTime datahora;
};

class ControleColeta final {
public:
    // `idrep` exactly as read from the clock row.
    ControleColeta(Database& db, const QString& databaseAfd, const QString& idrep);

    // Creates the two tables when they are missing (the clock's row is left alone).
    void preparaTabelas();
    // The clock's row, created (with the tables, when they are missing) on first use.
    EstadoColeta carrega();
    // The clock's row as it is, without creating anything; nothing when there is none (yet).
    std::optional<EstadoColeta> consulta();
    // Everything but the pending line and the time of the last completed collection.
    void grava(const EstadoColeta& estado);
    void marcaColetaConcluida(); // now, by the database server's clock

    // The line whose insert and import are under way, and its end.
    void marcaPendente(const QString& linha);
    void limpaPendente();

    void poeEmQuarentena(int nsr, const QString& motivo, const QString& linha);
    std::vector<RegistroQuarentena> quarentena();
    void retiraDaQuarentena(int nsr);
    int contaQuarentena();

private:
    void criaTabelas();

    Database& m_db;
    QString m_idrep;
    QString m_estado;
    QString m_quarentena;
};

} // namespace topdata
