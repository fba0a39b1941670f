#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace topdata {

// Punch record lines of a clock's AFD, in the two layouts the clocks use.
//
// Portaria 1510, type 3 (punch), 34 characters:
//   NSR(9) "3" ddmmaaaa hhmm PIS(12, zero-padded)
// Portaria 671, type 7 (punch), 50 characters:
//   NSR(9) "7" aaaa-mm-ddThh:mm:00-0300 CPF(12, zero-padded) CRC-16/KERMIT of the 46 characters before it (4 hex)

// A clock whose firmware version's first digit is 5 to 9 is a Portaria 671 model (the rule the system applies).
bool isPortaria671Firmware(const QString& version);

QString afdLinha1510(int nsr, const QDateTime& when, const QString& pis);
QString afdLinha671(int nsr, const QDateTime& when, const QString& cpf);

// `count` valid PIS numbers (or CPF numbers when `cpf`), all different, the same for the same seed.
QStringList generateIdentifiers(bool cpf, int count, quint32 seed);

// Result of asking the store for one NSR, in the collection's status values.
struct AfdLookup {
    int status = 4; // 2 ready, 3 last record ready, 4 nothing at or above, 5 no record with that NSR
    QString linha;
};

// The AFD lines of one clock, ordered by NSR.
class AfdStore final {
public:
    // Adds a line under its NSR; a line with the NSR of one already held replaces it.
    void add(int nsr, const QString& linha);
    AfdLookup lookup(int nsr) const;
    int highestNsr() const { return m_lines.empty() ? 0 : m_lines.back().first; }
    qsizetype size() const { return static_cast<qsizetype>(m_lines.size()); }

private:
    std::vector<std::pair<int, QString>> m_lines;
};

// Reads the NSR of an AFD line (its first nine characters); 0 when they are not nine digits.
int nsrOfLine(const QString& linha);

} // namespace topdata
