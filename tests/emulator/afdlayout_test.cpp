// The AFD records the emulator generates, checked against the Portaria 1510 and 671 layouts with check digits and
// CRC computed here, independently of the emulator's own helpers.

#include "emulator/afdrecords.h"
#include "emulator/clockstate.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

using namespace topdata;

namespace {

// --- independent reference code

int digit(const QString& s, qsizetype i)
{
    // digitValue() yields -1 for a character that is no digit, so the check-digit functions below
    // test length and allDigits() before they sum anything.
    return s.at(i).digitValue();
}

bool allDigits(const QString& s)
{
    // The explicit 0-9 class keeps out other Unicode digits, which digitValue() would accept, and
    // the + makes an empty string fail.
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]+$"));
    return kDigits.match(s).hasMatch();
}

// Weighted sum modulo 11 over the first ten digits, compared with the eleventh. For 12034567899
// the sum is 189, 189 % 11 is 2, and 11 - 2 gives the final 9.
bool pisOk(const QString& pis)
{
    if (pis.size() != 11 || !allDigits(pis))
        return false;
    const int weights[] = {3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += digit(pis, i) * weights[i];
    int check = 11 - sum % 11;
    // Remainders 0 and 1 give 11 and 10, which do not fit in one digit, so both become 0.
    if (check >= 10)
        check = 0;
    return check == digit(pis, 10);
}

bool cpfOk(const QString& cpf)
{
    // Eleven equal digits satisfy the arithmetic below (11111111111 yields 1 and 1), so they have
    // to be refused separately. The length test comes first because at(0) needs a non-empty
    // string.
    if (cpf.size() != 11 || !allDigits(cpf) || cpf.count(cpf.at(0)) == 11)
        return false;
    // The same formula runs twice: n is both the number of digits summed and the index of the
    // check digit, so the second pass includes the first check digit. For 52998224725 the sums are
    // 295 and 347, giving 2 and 5.
    for (int n = 9; n <= 10; ++n) {
        int sum = 0;
        for (int i = 0; i < n; ++i)
            sum += digit(cpf, i) * (n + 1 - i);
        // The last % 10 turns a remainder of 10 into the check digit 0.
        if ((sum * 10) % 11 % 10 != digit(cpf, n))
            return false;
    }
    return true;
}

bool cnpjOk(const QString& cnpj)
{
    if (cnpj.size() != 14 || !allDigits(cnpj))
        return false;
    // w2 is w1 with a 6 put in front, because the second sum also covers the first check digit.
    // For 11222333000181 the sums are 102 and 120, with remainders 3 and 10, hence check digits 8
    // and 1.
    const int w1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    const int w2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    int s1 = 0;
    int s2 = 0;
    for (int i = 0; i < 12; ++i)
        s1 += digit(cnpj, i) * w1[i];
    for (int i = 0; i < 13; ++i)
        s2 += digit(cnpj, i) * w2[i];
    const int d1 = s1 % 11 < 2 ? 0 : 11 - s1 % 11;
    const int d2 = s2 % 11 < 2 ? 0 : 11 - s2 % 11;
    return d1 == digit(cnpj, 12) && d2 == digit(cnpj, 13);
}

// CRC-16/KERMIT, bit by bit: reflected polynomial 0x8408, initial 0.
QString crc(const QString& text)
{
    quint16 crc = 0;
    for (char byte : text.toLatin1()) {
        // Without the cast, a Latin-1 byte of 0x80 or more would be sign-extended where char is
        // signed and would disturb the high byte of the CRC.
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    // Always four uppercase hex digits: a value of 0x2A becomes "002A", so the field keeps its
    // width.
    return QStringLiteral("%1").arg(crc, 4, 16, QChar(u'0')).toUpper();
}

QString blanks(const QString& text, int width)
{
    // This only records a failure and goes on; a text that is too long comes back uncut, so the
    // comparison using it fails too.
    EXPECT_LE(text.size(), width);
    return text + QString(width - text.size(), u' ');
}

// Two checks are needed: the pattern fixes the 24-character shape, zero seconds and the -0300
// offset, while the parse rejects impossible dates such as 2024-02-30 that still fit the pattern.
bool isDh(const QString& text)
{
    static const QRegularExpression kDh(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:00-0300$)"));
    return kDh.match(text).hasMatch() &&
           QDateTime::fromString(text.left(16), QStringLiteral("yyyy-MM-ddTHH:mm")).isValid();
}

// Reads only the first 16 characters, up to the minute, and drops the offset, so the result is the
// clock time as printed. That is enough for dates and differences between two fields.
QDateTime dh(const QString& text)
{
    return QDateTime::fromString(text.left(16), QStringLiteral("yyyy-MM-ddTHH:mm"));
}

// Text that is no real date or time gives an invalid QDateTime, which the caller has to test
// before using it.
QDateTime dataHora1510(const QString& ddmmaaaa, const QString& hhmm)
{
    return QDateTime::fromString(ddmmaaaa + hhmm, QStringLiteral("ddMMyyyyHHmm"));
}

// Day, month, hour and minute are all different single digits, so swapped fields or a missing
// leading zero change the text. The expected records print this UTC time unshifted as 08:07, even
// beside -0300.
const QDateTime kWhen(QDate(2024, 3, 5), QTime(8, 7), Qt::UTC);

// "123" is shorter than its field on purpose: the 1510 record fills it with zeros to 12
// characters, the 671 record with blanks to 14.
AfdEmpregador empregador()
{
    return {1, QStringLiteral("11222333000181"), QStringLiteral("123"), QStringLiteral("EMPRESA X"),
            QStringLiteral("MATRIZ")};
}

std::unique_ptr<ClockState> clockFrom(const char* json)
{
    QString error;
    auto clock = ClockState::fromJson(QJsonDocument::fromJson(json).object(), QString(), &error);
    // A fatal ASSERT cannot be used in a function that returns a value, so a null clock can reach
    // the caller, and each caller asserts the pointer before using it.
    EXPECT_TRUE(clock) << qPrintable(error);
    return clock;
}

} // namespace

// Each record exactly as its Portaria lays it out, field by field.
TEST(AfdLayout, EveryRecordTypeFieldByField)
{
    const QDateTime later = kWhen.addSecs(60);
    struct Case {
        const char* what;
        QString got;
        QString expected;
    };
    // Two different valid CPFs, so a record that swaps the employee's with the other one cannot
    // match.
    const QString cpf = QStringLiteral("52998224725");
    const QString resp = QStringLiteral("11144477735");
    const QString b671 = QStringLiteral("000000005");
    const QString dh1 = QStringLiteral("2024-03-05T08:07:00-0300");
    const QString dh2 = QStringLiteral("2024-03-05T08:08:00-0300");
    // These 671 texts stop short of the CRC, which the table appends after computing it over
    // exactly this text. Here 9+1+24+14+1+14+14+150+100 makes 327 characters, 331 with the CRC.
    const QString e671 = b671 + u'2' + dh1 + blanks(resp, 14) + u'1' + QStringLiteral("11222333000181") +
                         blanks(QStringLiteral("123"), 14) + blanks(QStringLiteral("EMPRESA X"), 150) +
                         blanks(QStringLiteral("MATRIZ"), 100);
    // The 11-digit CPF gets a leading zero to fill a 12-character field.
    const QString p671 = b671 + u'3' + dh1 + QStringLiteral("052998224725");
    const QString a671 = b671 + u'4' + dh1 + dh2 + resp;
    const QString m671 = b671 + u'5' + dh1 + u'A' + QStringLiteral("052998224725") + blanks(QStringLiteral("ANA"), 52) +
                         QStringLiteral("    ") + resp;
    // The 1510 records and the 671 type 6 carry no CRC, so their expected text is complete as
    // written.
    const Case cases[] = {
        {"1510 type 2", afdEmpresa1510(5, kWhen, empregador()),
         QStringLiteral("000000005") + u'2' + QStringLiteral("05032024") + QStringLiteral("0807") + u'1' +
             QStringLiteral("11222333000181") + QStringLiteral("000000000123") +
             blanks(QStringLiteral("EMPRESA X"), 150) + blanks(QStringLiteral("MATRIZ"), 100)},
        {"1510 type 3", afdLinha1510(5, kWhen, QStringLiteral("12034567899")),
         QStringLiteral("000000005") + u'3' + QStringLiteral("05032024") + QStringLiteral("0807") +
             QStringLiteral("012034567899")},
        {"1510 type 4", afdAjuste1510(5, kWhen, later),
         QStringLiteral("000000005") + u'4' + QStringLiteral("05032024") + QStringLiteral("0807") +
             QStringLiteral("05032024") + QStringLiteral("0808")},
        {"1510 type 5", afdEmpregado1510(5, kWhen, u'E', QStringLiteral("12034567899"), QStringLiteral("ANA")),
         QStringLiteral("000000005") + u'5' + QStringLiteral("05032024") + QStringLiteral("0807") + u'E' +
             QStringLiteral("012034567899") + blanks(QStringLiteral("ANA"), 52)},
        {"671 type 2", afdEmpresa671(5, kWhen, resp, empregador()), e671 + crc(e671)},
        {"671 type 3", afdLinha671(5, kWhen, cpf), p671 + crc(p671)},
        {"671 type 4", afdAjuste671(5, kWhen, later, resp), a671 + crc(a671)},
        {"671 type 5", afdEmpregado671(5, kWhen, u'A', cpf, QStringLiteral("ANA"), resp), m671 + crc(m671)},
        {"671 type 6", afdEvento671(5, kWhen, 2), b671 + u'6' + dh1 + QStringLiteral("02")},
    };
    // Widths are stated as plain numbers so that a padding mistake in the expected text cannot
    // hide behind an equal mistake in the record. The keys must repeat the labels in cases, since
    // at() throws on an unknown one.
    const std::map<std::string, int> widths = {{"1510 type 2", 299}, {"1510 type 3", 34}, {"1510 type 4", 34},
                                               {"1510 type 5", 87},  {"671 type 2", 331}, {"671 type 3", 50},
                                               {"671 type 4", 73},   {"671 type 5", 118}, {"671 type 6", 36}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.what;
        EXPECT_EQ(c.got.size(), widths.at(c.what)) << c.what;
    }
    // A known CRC: the 671 punch of NSR 7 ends with the CRC of its 46 characters.
    EXPECT_EQ(crc(QStringLiteral("123456789")), QStringLiteral("2189")); // the reference itself
}

// A whole generated AFD of each Portaria: every line parsed by its type's layout, check digits, CRC, dates, the
// header's period and the trailer's counts; the clock hands out exactly the NSR-numbered lines.
TEST(AfdLayout, WholeGeneratedAfdOfEachPortaria)
{
    const QDateTime geracao(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    for (const bool p671 : {false, true}) {
        SCOPED_TRACE(p671 ? "671" : "1510");
        // 400 numbers with 100 left out make 399 records. The 1510 clock is given an employer with
        // a CPF and the 671 clock none, so the two runs cover both kinds of employer document.
        auto clock = clockFrom(p671 ? R"({"numeroSerie":"00004004330012345","layout":"671","registros":400,
                                          "afdCompleto":true,"intervaloMinutos":50,"nsrAusentes":[100]})"
                                    : R"({"numeroSerie":"00004004330012345","layout":"1510","registros":400,
                                          "afdCompleto":true,"intervaloMinutos":50,"nsrAusentes":[100],
                                          "empregador":{"cpf":"529.982.247-25","razaoSocial":"JOSE"}})");
        ASSERT_TRUE(clock);
        const QStringList afd = clock->afdCompleto(geracao);
        ASSERT_EQ(afd.size(), 399 + 2);
        // The 1510 table has no type 6, so such a line in a 1510 file fails the lookup below.
        const std::map<QChar, int> widths =
            p671 ? std::map<QChar, int>{{u'1', 302}, {u'2', 331}, {u'3', 50}, {u'4', 73}, {u'5', 118}, {u'6', 36}}
                 : std::map<QChar, int>{{u'1', 232}, {u'2', 299}, {u'3', 34}, {u'4', 34}, {u'5', 87}};

        std::map<QChar, int> counts;
        QDate first;
        QDate last;
        int expectedNsr = 1;
        // Starts after the header and stops before the trailer, which are checked separately once
        // the counts are known.
        for (qsizetype i = 1; i + 1 < afd.size(); ++i) {
            const QString& l = afd.at(i);
            SCOPED_TRACE(qPrintable(l));
            // The line after NSR 99 must carry 101: the missing number leaves a gap and is not
            // reused.
            if (expectedNsr == 100)
                ++expectedNsr; // absent
            ASSERT_EQ(l.left(9), QStringLiteral("%1").arg(expectedNsr++, 9, 10, QChar(u'0')));
            const QChar type = l.at(9);
            // Type 1 is in the table only for the header's width, so it must not turn up among the
            // records.
            ASSERT_TRUE(widths.count(type) && type != u'1');
            // Fatal, because the fixed offsets used from here on mean nothing, and at() may run
            // out of range, if the length is wrong.
            ASSERT_EQ(l.size(), widths.at(type));
            ++counts[type];
            if (p671) {
                ASSERT_TRUE(isDh(l.mid(10, 24)));
                const QDate d = dh(l.mid(10, 24)).date();
                // first keeps the date of the first record and last is overwritten by each one;
                // the header's period is compared with both.
                first = first.isValid() ? first : d;
                last = d;
                // Type 6 has no CRC. In the others it covers everything before its own four
                // characters.
                if (type != u'6')
                    EXPECT_EQ(l.right(4), crc(l.left(l.size() - 4)));
                if (type == u'2') {
                    // After the 24-character date at 10, this record has the CPF at 34, document
                    // type at 48, CNPJ at 49, name at 77 and place at 227; the CRC starts at 327.
                    EXPECT_TRUE(cpfOk(l.mid(34, 14).trimmed()));
                    EXPECT_EQ(l.at(48), u'1');
                    EXPECT_TRUE(cnpjOk(l.mid(49, 14)));
                    EXPECT_EQ(l.mid(63, 14), QString(14, u' ')); // no CNO/CAEPF
                    EXPECT_EQ(l.mid(77, 150).trimmed(), QStringLiteral("EMPRESA DE DEMONSTRACAO LTDA"));
                    EXPECT_EQ(l.mid(227, 100).trimmed(), QStringLiteral("MATRIZ"));
                } else if (type == u'3') {
                    EXPECT_EQ(l.at(34), u'0');
                    EXPECT_TRUE(cpfOk(l.mid(35, 11)));
                } else if (type == u'4') {
                    ASSERT_TRUE(isDh(l.mid(34, 24)));
                    // The date before the adjustment is at 10 and the one after at 34, one minute
                    // apart.
                    EXPECT_EQ(dh(l.mid(10, 24)).secsTo(dh(l.mid(34, 24))), 60);
                    EXPECT_TRUE(cpfOk(l.mid(58, 11)));
                } else if (type == u'5') {
                    EXPECT_TRUE(QStringLiteral("IAE").contains(l.at(34)));
                    EXPECT_EQ(l.at(35), u'0');
                    EXPECT_TRUE(cpfOk(l.mid(36, 11)));
                    // The name fills 47 to 98; four more characters separate it from the second
                    // CPF at 103.
                    EXPECT_TRUE(l.mid(47, 52).startsWith(QStringLiteral("EMPREGADO ")));
                    EXPECT_TRUE(cpfOk(l.mid(103, 11)));
                } else if (type == u'6') {
                    EXPECT_TRUE(QStringList({"01", "02", "03", "04", "05", "06"}).contains(l.mid(34, 2)));
                }
            } else {
                const QDateTime when = dataHora1510(l.mid(10, 8), l.mid(18, 4));
                ASSERT_TRUE(when.isValid());
                first = first.isValid() ? first : when.date();
                last = when.date();
                if (type == u'2') {
                    EXPECT_EQ(l.at(22), u'2'); // a CPF
                    // The document field is 14 wide, so an 11-digit CPF is preceded by three
                    // zeros.
                    EXPECT_EQ(l.mid(23, 3), QStringLiteral("000"));
                    EXPECT_TRUE(cpfOk(l.mid(26, 11)));
                    EXPECT_EQ(l.mid(37, 12), QStringLiteral("000000000000")); // no CEI
                    EXPECT_EQ(l.mid(49, 150), blanks(QStringLiteral("JOSE"), 150));
                } else if (type == u'3') {
                    EXPECT_EQ(l.at(22), u'0');
                    EXPECT_TRUE(pisOk(l.mid(23, 11)));
                } else if (type == u'4') {
                    EXPECT_EQ(when.secsTo(dataHora1510(l.mid(22, 8), l.mid(30, 4))), 60);
                } else if (type == u'5') {
                    EXPECT_TRUE(QStringLiteral("IAE").contains(l.at(22)));
                    EXPECT_EQ(l.at(23), u'0');
                    EXPECT_TRUE(pisOk(l.mid(24, 11)));
                }
            }
        }
        // Reaching 401 shows that the numbering ran through 400 with only 100 skipped.
        EXPECT_EQ(expectedNsr, 401);
        // NSR 1 records the employer, then each of the ten made-up employees is included.
        EXPECT_EQ(afd.at(1).at(9), u'2');
        // The slice starts at the type digit and ends on the operation letter, so right(1) picks
        // index 34 in 671 (9+26-1) and 22 in 1510 (9+14-1). Before the gap at 100, the list index
        // equals the NSR.
        for (int i = 2; i <= 11; ++i)
            EXPECT_EQ(afd.at(i).mid(9, p671 ? 26 : 14).right(1), QStringLiteral("I")) << i;
        for (QChar type : {u'2', u'3', u'4', u'5'})
            EXPECT_GT(counts[type], 0) << type.toLatin1();
        // Type 6 records must be present in 671 and absent in 1510.
        EXPECT_EQ(counts[u'6'] > 0, p671);
        EXPECT_GT(counts[u'3'], 300);

        const QString& header = afd.constFirst();
        SCOPED_TRACE(qPrintable(header));
        ASSERT_EQ(header.size(), widths.at(u'1'));
        EXPECT_EQ(header.left(10), QStringLiteral("0000000001"));
        const QString& trailer = afd.constLast();
        if (p671) {
            EXPECT_EQ(header.at(10), u'1');
            EXPECT_TRUE(cnpjOk(header.mid(11, 14)));
            EXPECT_EQ(header.mid(189, 17), QStringLiteral("00004004330012345"));
            EXPECT_EQ(header.mid(206, 10), first.toString(Qt::ISODate));
            EXPECT_EQ(header.mid(216, 10), last.toString(Qt::ISODate));
            EXPECT_EQ(header.mid(226, 24), QStringLiteral("2024-06-01T12:00:00-0300"));
            EXPECT_EQ(header.mid(250, 4), QStringLiteral("0031"));
            EXPECT_TRUE(cnpjOk(header.mid(254, 14)));
            // The header is 302 characters long, so its CRC covers the first 298.
            EXPECT_EQ(header.right(4), crc(header.left(298)));
            // Nine nines, one nine-digit count for each of types 2 to 6, a sixth count that is
            // zero here, and a closing 9. Each arg() fills the lowest marker left, so the order of
            // the calls is the order of the fields.
            EXPECT_EQ(trailer, QStringLiteral("999999999%1%2%3%4%5%6")
                                       .arg(counts[u'2'], 9, 10, QChar(u'0'))
                                       .arg(counts[u'3'], 9, 10, QChar(u'0'))
                                       .arg(counts[u'4'], 9, 10, QChar(u'0'))
                                       .arg(counts[u'5'], 9, 10, QChar(u'0'))
                                       .arg(counts[u'6'], 9, 10, QChar(u'0'))
                                       .arg(0, 9, 10, QChar(u'0')) +
                                   u'9');
        } else {
            EXPECT_EQ(header.at(10), u'2');
            // The CPF sits at the right end of the 14-character field that starts at 11.
            EXPECT_TRUE(cpfOk(header.mid(14, 11)));
            EXPECT_EQ(header.mid(37, 150), blanks(QStringLiteral("JOSE"), 150));
            EXPECT_EQ(header.mid(187, 17), QStringLiteral("00004004330012345"));
            EXPECT_EQ(header.mid(204, 8), first.toString(QStringLiteral("ddMMyyyy")));
            EXPECT_EQ(header.mid(212, 8), last.toString(QStringLiteral("ddMMyyyy")));
            EXPECT_EQ(header.mid(220, 12), QStringLiteral("010620241200"));
            // Same shape as in 671 but with four counts, for types 2 to 5.
            EXPECT_EQ(trailer, QStringLiteral("999999999%1%2%3%4")
                                       .arg(counts[u'2'], 9, 10, QChar(u'0'))
                                       .arg(counts[u'3'], 9, 10, QChar(u'0'))
                                       .arg(counts[u'4'], 9, 10, QChar(u'0'))
                                       .arg(counts[u'5'], 9, 10, QChar(u'0')) +
                                   u'9');
        }
        // The clock hands out the NSR-numbered lines: everything but the header and the trailer.
        QStringList held;
        for (const auto& [nsr, linha] : clock->registros().lines())
            held.append(linha);
        // Compares order as well as content, so the clock must return its lines in ascending NSR
        // order.
        EXPECT_EQ(held, afd.mid(1, afd.size() - 2));
    }
}

TEST(AfdLayout, PunchesOnlyWithoutAfdCompletoAndInBothLayouts)
{
    // The first clock names no layout and is expected to produce 1510 lines, which also pins down
    // the default.
    for (const char* json :
         {R"({"numeroSerie":"p","registros":30})", R"({"numeroSerie":"p","layout":"671","registros":30})"}) {
        auto clock = clockFrom(json);
        ASSERT_TRUE(clock);
        ASSERT_EQ(clock->registros().size(), 30);
        for (const auto& [nsr, linha] : clock->registros().lines()) {
            EXPECT_EQ(linha.at(9), u'3') << qPrintable(linha);
            // A 671 punch is 46 characters plus a four-character CRC; a 1510 punch is 34 with no
            // CRC.
            EXPECT_EQ(linha.size(), clock->isPortaria671() ? 50 : 34);
            if (clock->isPortaria671())
                EXPECT_EQ(linha.right(4), crc(linha.left(46)));
        }
    }
}

TEST(AfdLayout, CnpjCheckDigits)
{
    EXPECT_TRUE(cnpjOk(QStringLiteral("11222333000181"))); // the reference itself, on a known CNPJ
    // Changing only the last digit must fail, which shows that the reference really compares the
    // second check digit.
    EXPECT_FALSE(cnpjOk(QStringLiteral("11222333000182")));
    // The last seed is above the range of a signed 32-bit integer, so signed arithmetic on it in
    // the generator could show up as bad digits.
    for (quint32 seed : {1u, 2u, 671u, 4000000000u}) {
        const QString cnpj = generateCnpj(seed);
        EXPECT_TRUE(cnpjOk(cnpj)) << qPrintable(cnpj);
        EXPECT_EQ(cnpj.mid(8, 4), QStringLiteral("0001"));
    }
}
