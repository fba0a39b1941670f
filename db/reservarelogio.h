#pragma once

// Which instance of the utility is visiting a clock: a row per clock in `tbcoletareserva`, a table of
// the utility's own in the AFD database, with the holder and when its hold ends by the database
// server's clock. Taking and renewing are one conditional update each, so two instances (or two
// workers, or two shares that overlap while `particao` is being changed) never hold one clock at
// once; an instance that dies loses its clocks when their hold ends.

#include "db/controlecoleta.h"

#include <QString>

namespace topdata {

class ReservaRelogio final {
public:
    // `dono` names this instance (see donoDestaInstancia).
    ReservaRelogio(Database& db, const QString& databaseAfd, const QString& idrep, const QString& dono);

    // This process, on this machine: host name and process id.
    static QString donoDestaInstancia();
    // Whether `dono` names a process of this machine that no longer runs (a killed instance's holds).
    static bool donoMorto(const QString& dono);

    // Takes the clock, or renews this instance's hold, for `segundos` from now. True when this instance
    // holds it; false when another does, whose name goes to *outro. Throws DbError when the database
    // cannot tell.
    bool toma(int segundos, QString* outro = nullptr);
    // Takes the clock from `anterior`, an instance known to be gone (a process of this machine that no
    // longer runs), whatever its hold's end; true when this instance holds it then.
    bool assumeDe(const QString& anterior, int segundos);
    // Ends this instance's hold now (`segundos` 0), or keeps the clock `segundos` more for this instance
    // alone. Does nothing when another instance holds it.
    void libera(int segundos = 0);

private:
    Database& m_db;
    QString m_tabela;
    QString m_idrep;
    QString m_dono;
};

} // namespace topdata
