#pragma once

// The application's employees (`tbcolaborador`, with `tbcolaboradorbiometria`) and which clock holds
// which of them (`tbcolabrep`): the data of one employee as the send pass puts it on a clock, and an
// employee placed on a clock or taken off it. Every statement on these tables is run here.

#include "db/database.h"

#include <QString>

#include <optional>

namespace topdata {

// An employee as the send pass reads it; a null column (no biometrics row, say) reads as empty.
struct DadosColaborador {
    QString cpf, pis, nome, codigobiometria, usabiometria, idcracha, senharep;
};

class Colaboradores final {
public:
    explicit Colaboradores(Database& db);

    // The employee of company `idempresa` with this PIS: the first row the database returns when several
    // match; nothing when none does.
    std::optional<DadosColaborador> dados(int idempresa, const QString& pis);
    // Places the employee on the clock, authorised, at the database server's time. False when the row
    // could not be inserted: an employee placed before (an alteration, a repeated inclusion) has it
    // already, and it is left as it is.
    bool coloca(int idempresa, const QString& idrep, const QString& pis);
    // Takes the employee off the clock (nothing when it was not there).
    void retira(int idempresa, const QString& idrep, const QString& pis);

private:
    Database& m_db;
};

} // namespace topdata
