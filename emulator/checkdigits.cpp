/*
 * Works out and verifies the mod-11 check digits of PIS, CPF and CNPJ numbers, and wraps the
 * record CRC as a number or as hex text. Each public function first tests length and characters
 * with allDigits, because the arithmetic below it reads characters without any check. The
 * validators recompute the digits from the leading part and compare them with the tail. For CPF
 * and CNPJ the second digit is computed over the number with the first one already appended. No
 * state is kept between calls.
 */
#include "emulator/checkdigits.h"

#include "clock/crcregistroafd.h"

#include <array>

namespace topdata {

namespace {

bool allDigits(const QString& text, qsizetype length)
{
    // The length is tested first, so a caller that gets true may index every position below
    // length.
    if (text.size() != length)
        return false;
    for (QChar c : text) {
        // Only ASCII 0 to 9 pass, since digitAt subtracts u'0' and would give nonsense for digits
        // of other scripts.
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

int digitAt(const QString& text, qsizetype i)
{
    return text.at(i).unicode() - u'0';
}

// Mod-11 digit used by the CPF: weights from `firstWeight` down to 2.
int cpfDigit(const QString& digits, int firstWeight)
{
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += digitAt(digits, i) * (firstWeight - static_cast<int>(i));
    // For 111444777 with first weight 10 the sum is 162, and 1620 % 11 gives 3; the second pass
    // sums to 204 and gives 5, hence "35".
    const int rest = (sum * 10) % 11;
    return rest == 10 ? 0 : rest;
}

} // namespace

int pisCheckDigit(const QString& firstTen)
{
    if (!allDigits(firstTen, 10))
        return -1;
    static constexpr int kWeights[10] = {3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += digitAt(firstTen, i) * kWeights[i];
    // Remainders 0 and 1 give 11 and 10, which both become 0 on the next line.
    const int digit = 11 - sum % 11;
    return digit >= 10 ? 0 : digit;
}

bool isValidPis(const QString& pis)
{
    return allDigits(pis, 11) && pisCheckDigit(pis.left(10)) == digitAt(pis, 10);
}

QString cpfCheckDigits(const QString& firstNine)
{
    if (!allDigits(firstNine, 9))
        return {};
    const int first = cpfDigit(firstNine, 10);
    const int second = cpfDigit(firstNine + QChar(u'0' + first), 11);
    return QString::number(first) + QString::number(second);
}

bool isValidCpf(const QString& cpf)
{
    // The order matters: at(0) is only reached once the text is known to hold eleven characters.
    if (!allDigits(cpf, 11) || cpf.count(cpf.at(0)) == 11)
        return false;
    return cpfCheckDigits(cpf.left(9)) == cpf.mid(9);
}

namespace {

// Mod-11 digit used by the CNPJ: weights from `firstWeight` down to 2, then from 9 down to 2.
int cnpjDigit(const QString& digits, int firstWeight)
{
    int sum = 0;
    int weight = firstWeight;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        sum += digitAt(digits, i) * weight;
        // After weight 2 the cycle restarts at 9. For 112223330001 starting at 5 the sum is 102,
        // remainder 3, digit 8.
        weight = weight == 2 ? 9 : weight - 1;
    }
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

} // namespace

QString cnpjCheckDigits(const QString& firstTwelve)
{
    if (!allDigits(firstTwelve, 12))
        return {};
    const int first = cnpjDigit(firstTwelve, 5);
    const int second = cnpjDigit(firstTwelve + QChar(u'0' + first), 6);
    return QString::number(first) + QString::number(second);
}

bool isValidCnpj(const QString& cnpj)
{
    return allDigits(cnpj, 14) && cnpjCheckDigits(cnpj.left(12)) == cnpj.mid(12);
}

std::uint16_t crc16Kermit(QByteArrayView bytes)
{
    return crcRegistroAfd(std::string_view(bytes.data(), std::size_t(bytes.size())));
}

QString crc16KermitHex(QByteArrayView bytes)
{
    return QStringLiteral("%1").arg(crc16Kermit(bytes), 4, 16, QChar(u'0')).toUpper();
}

} // namespace topdata
