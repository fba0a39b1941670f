#pragma once

// Fixture of the collection tests: a deployment folder (AppFixture) whose clocks are served by a
// real `emulador-rep`, the SQLite store, and readers of what reached the AFD tables.

#include "scriptedclock.h"
#include "support/appfixture.h"
#include "support/emulatorprocess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <memory>
#include <ostream>

// Readable texts in gtest's failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace topdata::test {

class ColetaFixture : public AppFixture {
protected:
    // Starts an emulator with these clocks ("relogios" of its JSON file); fails the test when it cannot.
    void startEmulator(const QJsonArray& relogios);
    EmulatorProcess& emulador() { return *m_emulador; }
    // A clock row of tbrep at the port of the emulated clock with serial number `serie`.
    void cadastraRelogio(const QString& idrep, const QString& serie,
                         const QString& descricao = QStringLiteral("Portaria"));
    // The core over this folder, reaching the clocks through the emulator backend, which waits
    // `tempoLimiteMs` for each answer.
    CoreUnderTest& nucleo(int tempoLimiteMs = 3000);
    // A clock row `idrep` (with its send tables) served by a scripted clock instead of the emulator: the
    // core's cycles reach it through the script returned.
    std::shared_ptr<ClockScript> relogioRoteirizado(const QString& idrep, QMap<int, QString> linhasRelogio,
                                                    int idempresa = 1, int idunidade = 1);

    // Records every call of the import procedure in table `chamadas` of the application database.
    void registraChamadasImportacao();
    QStringList chamadasImportacao(); // "linha|rep|idempresa|idunidade", in call order
    // The import procedure refuses ("PIS desconhecido no registro") every line whose NSR is in table
    // `recusa`, which starts with `nsr`; a line taken out of `recusa` is accepted again. After
    // registraChamadasImportacao, whose record of calls it keeps.
    void recusaImportacao(const QString& nsr);
    // NSR of the line -> import calls with it, of every clock or of the clock `rep`.
    QMap<QString, int> chamadasPorNsr(const QString& rep = {});

    // The clock's AFD table in the fixture's own connection, and what it holds.
    static QString tabelaAfd(const QString& idrep);
    bool existeTabelaAfd(const QString& idrep);
    QStringList nsrsGravados(const QString& idrep); // in order, with repetitions if there were any
    QStringList nsrsMarcacao(const QString& idrep); // NSRs filed in tbmarcacao for that clock
    QString ultimoStatus(const QString& idrep);     // "<null>" when never written
    QStringList quarentena(const QString& idrep);   // "nsr|motivo" of the records set aside, by NSR
    // History lines (without time stamps) that start with `prefixo`.
    QStringList linhas(const QString& prefixo) const;

    // "000000001" .. the NSRs first..last as the AFD writes them.
    static QStringList sequencia(int primeiro, int ultimo);

    std::unique_ptr<EmulatorProcess> m_emulador;
};

// Whether `itens` appear in `texto` in this order (other lines may come between them). An item
// that ends with "*" matches every line that starts with the text before it.
::testing::AssertionResult emOrdem(const QStringList& texto, const QStringList& itens);

} // namespace topdata::test
