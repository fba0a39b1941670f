#pragma once

// The application's clock list (`tbrep`): the clocks the utility visits, one clock by its idrep, the
// status the utility writes on a clock's row, and what an operator reads of the clocks. Every statement
// on the table is run here, and every row comes back typed.

#include "db/database.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace topdata {

// One row of the clock list: the clock a visit or a store is about.
struct CadastroRelogio {
    int idempresa = 0;
    int idunidade = 0;
    QString idrep;
    QString descricao;
    QString ip;
    int portaip = 0; // a null port reads as 0
};

// A clock as an operator reads it: its row of the clock list with the last status written on it.
struct StatusRelogio {
    QString idrep;
    QString descricao;
    QVariant ultimoStatus;     // null when never written
    QDateTime dhUltimoStatus;  // invalid when never written
};

// A date and time as the database gives it: a date-time value, or text "yyyy-MM-dd hh:mm:ss".
QDateTime dataHoraDoBanco(const QVariant& v);

class Relogios final {
public:
    explicit Relogios(Database& db);

    // The clocks the utility visits (Topdata's, active, not communicated with locally), every row in
    // the order the database gives them: an idrep that tbrep repeats comes once per row. Null numbers
    // read as 0, null texts as empty.
    std::vector<CadastroRelogio> ativos();
    // The clock with this idrep, any maker, active or not (its first row when tbrep repeats it);
    // nothing when there is none.
    std::optional<CadastroRelogio> porIdrep(const QString& idrep);
    // Whether any clock has a status: the utility has visited clocks of this database before.
    bool algumComStatus();
    // Writes `status`, at the database server's time, on every row of `idrep`; with `cerca` (a visit's
    // fence, with its parameters), only while the visit holds the clock. Returns the rows written. One
    // object kept for a clock's visit makes the statement's text once.
    int gravaStatus(const QString& idrep, const QString& status, const QString& cerca = {},
                    const SqlParams& daCerca = {});
    // The active clocks with their last status, by idrep.
    std::vector<StatusRelogio> situacao();
    // The same of one clock, active or not (its first row when tbrep repeats it); nothing when there
    // is none.
    std::optional<StatusRelogio> situacao(const QString& idrep);

private:
    Database& m_db;
    QString m_textoStatus[2]; // the status write's text, without and with a fence (made once)
};

} // namespace topdata
