#pragma once

#include "db/database.h"

namespace topdata {

// The turn at the application's import procedure among every session of the database, instances on
// other machines included, for as long as it lives: a lock the session holds where the dialect has
// one (SqlDialect::importTurnTake). Taking it throws DbError; giving it back never throws (a lost
// session loses its lock with it).
class VezDeImportar final {
public:
    explicit VezDeImportar(Database& db)
        : m_db(db)
    {
        const QString toma = db.dialect().importTurnTake();
        if (toma.isEmpty())
            return;
        db.exec(toma);
        m_devolve = db.dialect().importTurnGiveBack();
    }
    ~VezDeImportar()
    {
        if (m_devolve.isEmpty())
            return;
        try {
            m_db.exec(m_devolve);
        } catch (const std::exception&) {
        }
    }
    VezDeImportar(const VezDeImportar&) = delete;
    VezDeImportar& operator=(const VezDeImportar&) = delete;

private:
    Database& m_db;
    QString m_devolve;
};

} // namespace topdata
