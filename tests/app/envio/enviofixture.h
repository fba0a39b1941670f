#pragma once

// A deployment folder with one clock, its send queue and history tables, an emulated clock
// that answers for it, and a core object ready to run the employee send pass for it.

#include "support/appfixture.h"
#include "support/emulatorprocess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QVariantList>

#include <memory>

namespace topdata::test {

// A queue row as the database holds it.
struct EstadoFila {
    QString enviar;
    QString estanorep;
    bool operator==(const EstadoFila&) const = default;
};
std::ostream& operator<<(std::ostream& os, const EstadoFila& e);

// Two employees of company 1, with CPF and PIS stored as the application writes them.
inline const QString kAnaPis = QStringLiteral("170.33259.50-0");
inline const QString kAnaCpf = QStringLiteral("529.982.247-25");
inline const QString kJosePis = QStringLiteral("120.44566.77-8");
inline const QString kJoseCpf = QStringLiteral("111.444.777-35");

class EnvioFixture : public AppFixture {
protected:
    static inline const QString kIdrep = QStringLiteral("00004004330012345");

    void SetUp() override;

    // Starts the emulated clock `kIdrep`; `relogio` adds keys of the clock (empregados, falhas, ...).
    void startEmulator(QJsonObject relogio = {});
    // The core with the current clock set as a cycle sets it, connected to this folder's database.
    CoreUnderTest& passCore(bool rep671 = false, const QString& idrep = kIdrep);
    // Runs the send pass on passCore().
    void runPass(bool rep671 = false) { passCore(rep671).visita().EnviaColaboradores(); }

    // Runs a statement with positional values on the fixture's own connection.
    void exec(const QString& statement, const QVariantList& values = {});
    void addEmployee(int idcolaborador, const QString& cpf, const QString& pis, const QString& nome, int idempresa = 1);
    void addBiometria(const QString& pis, const QString& usadigital, const QString& idcracha, const QString& senharep,
                      int idempresa = 1);
    // A queue row; an empty text stands for a null flag.
    void enqueue(const QString& pis, const QString& estanorep, const QString& repcolaborador = "S",
                 const QString& enviar = "S", const QString& idrep = kIdrep);
    void addColabRep(const QString& pis, const QString& idrep = kIdrep, int idempresa = 1);

    EstadoFila fila(const QString& pis, const QString& idrep = kIdrep);
    QStringList colabRep(); // "idempresa|idrep|pis|autorizado" per row, sorted
    // The history rows: "pis|operacao|retorno", in the order written.
    QStringList historico();
    // What the emulated clock holds: its employee records by Pis, read with SolicitaEmpregados.
    QMap<QString, QString> clockEmployees();
    // History lines that start with `prefix`, without their time stamp.
    QStringList lines(const QString& prefix) const;

    static QString tabela(const QString& prefixo, const QString& idrep = kIdrep)
    {
        return QStringLiteral("marvessa_afd.\"") + prefixo + idrep + QLatin1Char('"');
    }

    std::unique_ptr<EmulatorProcess> m_emu;
    int m_port = 0;
};

} // namespace topdata::test
