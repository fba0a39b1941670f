#pragma once

// Which instance of the utility is visiting a clock: a row per clock in `tbcoletaposse`, a table of
// the utility's own in the AFD database, with the holder, the generation of the hold (it moves on
// whenever the holder changes) and when the hold ends, by the database server's clock in UTC. Taking
// and renewing are one conditional update each, so two instances (or two workers, or two shares that
// overlap while `particao` is being changed) never hold one clock at once; an instance that dies
// loses its clocks when their hold ends. The generation is the visit's token: its writes are fenced by
// it (Cerca, ControleColeta), so an instance that wakes up after its hold passed on writes nothing.
// Beside them, `tbcoletainstancia` has a row per instance alive, renewed, so that instances taking
// whatever is free (particao=livre) share the fleet fairly.

#include "db/controlecoleta.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace topdata {

class ReservaRelogio final {
public:
    // `dono` names this instance (see donoDestaInstancia).
    ReservaRelogio(Database& db, const QString& databaseAfd, const QString& idrep, const QString& dono);

    // This process, on this machine: host name and process id.
    static QString donoDestaInstancia();
    // Whether `dono` names a process of this machine that no longer runs (a killed instance's holds).
    static bool donoMorto(const QString& dono);

    // Takes the clock, or renews this instance's hold, for `segundos` from now. The hold's generation
    // when this instance holds it; 0 when another does, whose name goes to *outro. Throws DbError when
    // the database cannot tell.
    qint64 toma(int segundos, QString* outro = nullptr);
    // Takes the clock from `anterior`, an instance known to be gone (a process of this machine that no
    // longer runs), whatever its hold's end; the generation when this instance holds it then, else 0.
    qint64 assumeDe(const QString& anterior, int segundos);
    // Who holds the clock now (empty: nobody ever did).
    QString dono();
    // Renews the hold of generation `geracao` for `segundos`; false when it is no longer this
    // instance's (another took it, and maybe gave it back).
    bool renova(qint64 geracao, int segundos);
    // Ends this instance's hold now (`segundos` 0), or keeps the clock `segundos` more for this instance
    // alone. Does nothing when another instance holds it.
    void libera(int segundos = 0);

    // This instance is alive for `segundos` more (its row in tbcoletainstancia); the instances alive,
    // this one included, and every hold with its holder and whether it is in force.
    static void anunciaInstancia(Database& db, const QString& databaseAfd, const QString& dono, int segundos);
    static QStringList instanciasVivas(Database& db, const QString& databaseAfd);
    struct Posse {
        QString idrep;
        QString dono;
        bool vigente = false;
    };
    static std::vector<Posse> posses(Database& db, const QString& databaseAfd);

private:
    Database& m_db;
    QString m_tabela;
    QString m_idrep;
    QString m_dono;
};

} // namespace topdata
