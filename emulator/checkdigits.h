#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace topdata {

// Check digits of the identifiers that punch records carry, and the CRC of a Portaria 671 record.

// PIS (NIS/PASEP): ten digits and one mod-11 check digit (weights 3,2,9,8,7,6,5,4,3,2; 11 - remainder, 10 and 11
// become 0). `firstTen` must hold exactly ten digits; otherwise -1.
int pisCheckDigit(const QString& firstTen);
// True for eleven digits whose last one is the check digit of the first ten.
bool isValidPis(const QString& pis);

// CPF: nine digits and two mod-11 check digits. Returns the two digits as text, or an empty text when `firstNine`
// is not nine digits.
QString cpfCheckDigits(const QString& firstNine);
// True for eleven digits with both check digits right. Eleven equal digits are not a valid CPF.
bool isValidCpf(const QString& cpf);

// CNPJ: twelve digits and two mod-11 check digits (weights 5,4,3,2,9,8,7,6,5,4,3,2, then 6,5,...,2; a remainder
// below 2 gives 0). Returns the two digits as text, or an empty text when `firstTwelve` is not twelve digits.
QString cnpjCheckDigits(const QString& firstTwelve);
// True for fourteen digits with both check digits right.
bool isValidCnpj(const QString& cnpj);

// CRC-16/KERMIT (polynomial 0x1021 reflected, initial value 0, no final XOR) of the bytes.
std::uint16_t crc16Kermit(QByteArrayView bytes);
// The CRC as four upper-case hex digits, as a Portaria 671 record ends with.
QString crc16KermitHex(QByteArrayView bytes);

} // namespace topdata
