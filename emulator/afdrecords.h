#pragma once

#include "clock/backends/emulatorprotocol.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <set>
#include <utility>
#include <vector>

namespace topdata {

// Lines of a clock's AFD, in the layouts of Portaria 1510/2009 and Portaria 671/2021 (REP-C). Widths in characters;
// N = numeric, A = text. NSR(9) is the record's sequence number with leading zeros.
//
// Portaria 1510: numbers right-aligned with leading zeros, texts left-aligned with blanks; dates ddmmaaaa, times hhmm.
//   1 header     232  "000000000" "1" tipo-empregador(1: 1 CNPJ, 2 CPF) CNPJ/CPF(14 N) CEI(12 N) razão social(150 A)
//                     número de fabricação(17 N) data inicial(8) data final(8) data de geração(8) hora de geração(4)
//   2 employer   299  NSR "2" data(8) hora(4) tipo-empregador(1) CNPJ/CPF(14 N) CEI(12 N) razão social(150 A)
//                     local de prestação de serviços(100 A)
//   3 punch       34  NSR "3" data(8) hora(4) PIS(12 N)
//   4 time set    34  NSR "4" data antes(8) hora antes(4) data ajustada(8) hora ajustada(4)
//   5 employee    87  NSR "5" data(8) hora(4) operação(1: I, A, E) PIS(12 N) nome(52 A)
//   9 trailer     46  "999999999" quantidades dos tipos 2, 3, 4 e 5 (9 N each) "9"
//
// Portaria 671, REP-C: date-times "aaaa-mm-ddThh:mm:00-0300" (DH, 24); every field left-aligned with blanks after
// it, except the employee's CPF (12), written with a leading zero. CRC = CRC-16/KERMIT of every character before
// it, as four upper-case hex digits; records 1 to 5 end with one, 6 has none.
//   1 header     302  "000000000" "1" tipo-empregador(1) CNPJ/CPF(14) CNO/CAEPF(14) razão social(150)
//                     número de fabricação(17) data inicial(10, aaaa-mm-dd) data final(10) geração(DH 24)
//                     versão do leiaute "003"(3) tipo-fabricante(1) CNPJ/CPF do fabricante(14) modelo(30) CRC(4)
//   2 employer   331  NSR "2" gravação(DH 24) CPF do responsável(14) tipo-empregador(1) CNPJ/CPF(14) CNO/CAEPF(14)
//                     razão social(150) local de prestação de serviços(100) CRC(4)
//   3 punch       50  NSR "3" marcação(DH 24) CPF(12) CRC(4)
//   4 time set    73  NSR "4" antes do ajuste(DH 24) ajustada(DH 24) CPF do responsável(11) CRC(4)
//   5 employee   118  NSR "5" gravação(DH 24) operação(1: I, A, E) CPF(12) nome(52) demais dados(4)
//                     CPF do responsável(11) CRC(4)
//   6 event       36  NSR "6" gravação(DH 24) tipo de evento(2: 01 abertura, 02 retorno de energia, 03/04 dispositivo
//                     de memória inserido/retirado da porta fiscal, 05 relação instantânea de marcações, 06 erro de
//                     impressão; 07 and 08 are REP-P only)
//   9 trailer     64  "999999999" quantidades dos tipos 2, 3, 4, 5, 6 e 7 (9 each) "9"
// Type 7 is the punch of a REP-P (a program, not a clock, with a chained SHA-256): a clock never writes it, so it is
// never generated, and the trailer counts it as 0 unless such lines were loaded. The digital signature line that
// follows a REP-C trailer (made with the clock's own key) is not emulated.

// A clock whose firmware version's first digit is 5 to 9 is a Portaria 671 model: the component's rule
// (ehFirmwarePortaria671, component/innerrepplus.h), which the utility applies too.
bool isPortaria671Firmware(const QString& version);

// The employer as the AFD records it.
struct AfdEmpregador {
    int tipo = 1;          // 1 CNPJ, 2 CPF
    QString identificador; // the CNPJ or CPF, digits
    QString cei;           // 1510: CEI; 671: CNO or CAEPF; may be empty
    QString razaoSocial;
    QString local;
};

// The clock as a Portaria 671 header identifies it.
struct AfdRep671 {
    QString numeroFabricacao;
    QString fabricante; // CNPJ of the maker, digits
    QString modelo;
};

QString afdLinha1510(int nsr, const QDateTime& when, const QString& pis);
QString afdEmpresa1510(int nsr, const QDateTime& when, const AfdEmpregador& empregador);
QString afdAjuste1510(int nsr, const QDateTime& antes, const QDateTime& depois);
QString afdEmpregado1510(int nsr, const QDateTime& when, QChar operacao, const QString& pis, const QString& nome);

QString afdLinha671(int nsr, const QDateTime& when, const QString& cpf);
QString afdEmpresa671(int nsr, const QDateTime& when, const QString& cpfResponsavel, const AfdEmpregador& empregador);
QString afdAjuste671(int nsr, const QDateTime& antes, const QDateTime& depois, const QString& cpfResponsavel);
QString afdEmpregado671(int nsr, const QDateTime& when, QChar operacao, const QString& cpf, const QString& nome,
                        const QString& cpfResponsavel);
QString afdEvento671(int nsr, const QDateTime& when, int evento);

// `count` valid PIS numbers (or CPF numbers when `cpf`), all different, the same for the same seed.
QStringList generateIdentifiers(bool cpf, int count, quint32 seed);
// A valid CNPJ, the same for the same seed.
QString generateCnpj(quint32 seed);

// Who punches at a generated clock.
struct AfdPessoa {
    QString identificador; // PIS, or CPF at a Portaria 671 clock
    QString nome;
};

// What the NSR-numbered records of a generated AFD are made of.
struct AfdPlano {
    bool portaria671 = false;
    bool completo = false; // false: punches only; true: the other record types too (see generateRecords)
    int registros = 0;     // NSR 1..registros
    std::set<int> ausentes;
    QDateTime inicio; // time of NSR 1; each following record `intervaloMinutos` later
    int intervaloMinutos = 7;
    std::vector<AfdPessoa> pessoas; // not empty
    AfdEmpregador empregador;
    QString cpfResponsavel; // 671: who made the changes
};

// The records of the plan, by NSR. Punches only: NSR n is a punch of person (n - 1) mod count. Complete: NSR 1
// records the employer, the next ones include each person, and then, in every run of 20 records, the 8th sets the
// clock a minute forward, the 14th alters, excludes or includes again an employee (in turn), the 18th is an event
// at a Portaria 671 clock (02, 03, 04, 05, 06, 01 in turn), and the rest are punches of each person in turn.
std::vector<std::pair<int, QString>> generateRecords(const AfdPlano& plano);

// How many records of each type (by the character after the NSR) the lines hold; index = type digit.
std::array<int, 10> countRecordTypes(const std::vector<std::pair<int, QString>>& records);

// The whole AFD: header, the records in NSR order, trailer. The header's first and last dates are those of the first
// and last record (the generation date when there is none).
QStringList afd1510(const std::vector<std::pair<int, QString>>& records, const AfdEmpregador& empregador,
                    const QString& numeroFabricacao, const QDateTime& geracao);
QStringList afd671(const std::vector<std::pair<int, QString>>& records, const AfdEmpregador& empregador,
                   const AfdRep671& rep, const QDateTime& geracao);

// Result of asking the store for one NSR, in the collection's status values.
struct AfdLookup {
    int status = kColetaSemRegistros; // ready, last ready, nothing at or above, no such NSR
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
    const std::vector<std::pair<int, QString>>& lines() const { return m_lines; }

private:
    std::vector<std::pair<int, QString>> m_lines;
};

// Reads the NSR of an AFD line (its first nine characters); 0 when they are not nine digits.
int nsrOfLine(const QString& linha);

} // namespace topdata
