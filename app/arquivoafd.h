#pragma once

// A clock's AFD file as the clock exports it through its fiscal USB port, read and checked line by line before
// anything of it reaches the store: no database here.
//
// The file: Windows-1252 (ASCII in practice), lines ended by CR LF, a header record first (NSR "000000000", type
// "1"), the NSR-numbered records, a trailer ("999999999", the count of each record type, "9"), and on a Portaria 671
// clock one more line after it, the digital signature, which is not checked here. Empty lines may follow. The
// layout is decided by the header's length (232: Portaria 1510; 302: Portaria 671); each record is then checked
// against what its layout fixes for its type: its length, the digits, dates and times of its fields, the codes it
// allows and, in the 671 layout, the CRC-16 it ends with (clock/crcregistroafd.h). The field widths are those of
// emulator/afdrecords.h, which writes them.
//
// A record that fails a check is set aside with its reason; the others are taken exactly as the file holds them.
// The file as a whole is refused (nothing of it may be taken) when it cannot be read, is larger than
// kTamanhoMaximoArquivoAfd, or has no valid header: without one it names no clock.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace topdata {

// Bytes of the largest file read: about 1.2 million Portaria 671 records, 1.8 million of the 1510 layout, read in a
// few hundred MB at most.
inline constexpr qint64 kTamanhoMaximoArquivoAfd = 64LL * 1024 * 1024;

enum class LeiauteAfd { Portaria1510, Portaria671 };

// One NSR-numbered record of the file (a line between the header and the trailer), valid or not.
struct RegistroArquivoAfd {
    int linha = 0;  // line number in the file, from 1
    int nsr = 0;    // 0 when the line has no readable NSR
    QString texto;  // valid: the line as the file holds it, decoded from Windows-1252; set aside: at most 600
                    // characters of it, its control characters written \xNN
    QString motivo; // empty: valid; else why it is set aside

    bool valido() const { return motivo.isEmpty(); }
};

struct ArquivoAfd {
    LeiauteAfd leiaute = LeiauteAfd::Portaria1510;
    // The REP's number as the header writes it (17 characters), blanks and leading zeros removed.
    QString numeroFabricacao;
    // The employer's CNPJ or CPF, as the header writes it, blanks removed.
    QString empregador;
    std::vector<RegistroArquivoAfd> registros; // in file order
    // What is wrong with the file as a whole but leaves each valid record valid: no trailer (a file cut short),
    // counts of the trailer that differ from the records', lines after the end. Empty: nothing.
    QStringList avisos;
    bool temAssinatura = false; // a line followed the 671 trailer (the signature, not checked)
    // Records set aside are kept (in `registros`) up to a thousand; the others only counted here.
    int deixadosListados = 0;
    int deixadosAlem = 0;

    // Whether the header names this clock: its number against `idrep`, both without blanks and leading zeros.
    bool ehDoRelogio(const QString& idrep) const;
};

// Reads `bytes` as an AFD file. Nothing, with the reason in *erro, when the file has no valid header.
std::optional<ArquivoAfd> leArquivoAfd(const QByteArray& bytes, QString* erro);

// Reads the file at `caminho` (a regular file, at most kTamanhoMaximoArquivoAfd bytes). Nothing, with the reason
// in *erro, when it cannot be read or is refused.
std::optional<ArquivoAfd> leArquivoAfd(const QString& caminho, QString* erro);

// "Portaria 1510" or "Portaria 671".
QString nomeDoLeiaute(LeiauteAfd leiaute);

} // namespace topdata
