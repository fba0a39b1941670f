/*
 * Checks the check-digit and checksum arithmetic and the AFD line helpers against fixed values.
 * Deriving and validating are separate functions, so the tests join derived digits back on and
 * expect the validator to agree. Punch lines are compared by exact text and length because their
 * fields are found by position. AfdStore is filled by NSR and answers with a status that depends
 * on the highest NSR it holds.
 */
#include "emulator/afdrecords.h"
#include "emulator/checkdigits.h"

#include <gtest/gtest.h>

using namespace topdata;

TEST(CheckDigits, Crc16KermitOfTheStandardCheckString)
{
    // CRC-16/KERMIT starts from zero, so empty input gives 0; the hex form still pads that to four
    // digits.
    EXPECT_EQ(crc16Kermit("123456789"), 0x2189);
    EXPECT_EQ(crc16KermitHex("123456789"), QStringLiteral("2189"));
    EXPECT_EQ(crc16Kermit(""), 0x0000);
    EXPECT_EQ(crc16KermitHex(""), QStringLiteral("0000"));
}

TEST(CheckDigits, PisCheckDigit)
{
    struct Case {
        const char* firstTen;
        int digit;
    };
    // Weights 3,2,9,8,7,6,5,4,3,2; digit = 11 - sum % 11, and 10 or 11 give 0.
    const Case cases[] = {
        {"1203456789", 9}, // sum 189, remainder 2
        {"1000000000", 8}, // sum 3
        {"1000000004", 0}, // sum 11, remainder 0
        {"1000000030", 0}, // sum 12, remainder 1
        {"2000000002", 1}, // sum 10
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pisCheckDigit(QString::fromLatin1(c.firstTen)), c.digit) << c.firstTen;
        EXPECT_TRUE(isValidPis(QString::fromLatin1(c.firstTen) + QString::number(c.digit))) << c.firstTen;
    }
    EXPECT_FALSE(isValidPis(QStringLiteral("12034567898")));
    EXPECT_FALSE(isValidPis(QStringLiteral("1203456789")));    // ten digits
    EXPECT_FALSE(isValidPis(QStringLiteral("120.3456789-9"))); // punctuation is not stripped
    // A non-digit gives -1, which no real check digit (0 to 9) can equal.
    EXPECT_EQ(pisCheckDigit(QStringLiteral("12034x6789")), -1);
}

TEST(CheckDigits, CpfCheckDigits)
{
    // Weights 10 down to 2 sum to 295, remainder 9, digit 2; weights 11 down to 2 with that digit
    // included sum to 347, remainder 6, digit 5.
    EXPECT_EQ(cpfCheckDigits(QStringLiteral("529982247")), QStringLiteral("25"));
    EXPECT_EQ(cpfCheckDigits(QStringLiteral("111444777")), QStringLiteral("35"));
    // The sum 210 leaves 1, and 11 - 1 = 10 becomes 0; returning text keeps that leading zero.
    EXPECT_EQ(cpfCheckDigits(QStringLiteral("123456789")), QStringLiteral("09"));
    EXPECT_TRUE(isValidCpf(QStringLiteral("52998224725")));
    EXPECT_TRUE(isValidCpf(QStringLiteral("12345678909")));
    EXPECT_FALSE(isValidCpf(QStringLiteral("52998224724")));
    EXPECT_FALSE(isValidCpf(QStringLiteral("52998224752")));
    EXPECT_FALSE(isValidCpf(QStringLiteral("11111111111"))); // right digits, but all equal
    EXPECT_FALSE(isValidCpf(QStringLiteral("529.982.247-25")));
    EXPECT_TRUE(cpfCheckDigits(QStringLiteral("52998224")).isEmpty());
}

TEST(AfdRecords, Portaria1510PunchLayout)
{
    const QString line = afdLinha1510(42, QDateTime(QDate(2024, 3, 5), QTime(8, 7)), QStringLiteral("12034567899"));
    // NSR(9) type(1) ddmmaaaa hhmm PIS(12)
    EXPECT_EQ(line, QStringLiteral("0000000423050320240807012034567899"));
    EXPECT_EQ(line.size(), 34);
}

TEST(AfdRecords, Portaria671PunchLayoutEndsWithItsCrc)
{
    // The time is built without a zone, yet -0300 is expected, so an offset taken from the host
    // would break this on machines elsewhere.
    const QString line = afdLinha671(7, QDateTime(QDate(2024, 12, 31), QTime(23, 59)), QStringLiteral("52998224725"));
    const QString body =
        QStringLiteral("0000000073") + QStringLiteral("2024-12-31T23:59:00-0300") + QStringLiteral("052998224725");
    EXPECT_EQ(line.size(), 50);
    EXPECT_EQ(line.left(46), body);
    // The CRC covers the 46 characters before it, never its own four.
    EXPECT_EQ(line.mid(46), crc16KermitHex(body.toLatin1()));
}

TEST(CheckDigits, CnpjCheckDigits)
{
    // Weights 5,4,3,2,9,8,7,6,5,4,3,2 sum to 102, remainder 3, digit 8; the second digit depends
    // on the first.
    EXPECT_EQ(cnpjCheckDigits(QStringLiteral("112223330001")), QStringLiteral("81"));
    EXPECT_EQ(cnpjCheckDigits(QStringLiteral("114447770001")), QStringLiteral("61"));
    EXPECT_TRUE(isValidCnpj(QStringLiteral("11222333000181")));
    EXPECT_FALSE(isValidCnpj(QStringLiteral("11222333000118")));
    EXPECT_FALSE(isValidCnpj(QStringLiteral("11.222.333/0001-81")));
    EXPECT_TRUE(cnpjCheckDigits(QStringLiteral("11222333000")).isEmpty());
}

TEST(AfdRecords, FirmwareVersionDecidesThePortaria671Layout)
{
    struct Case {
        const char* version;
        bool is671;
    };
    // A plain numeric comparison would not do: 10.3 is false although 9 is true. A leading "v" is
    // tolerated, and text without a version is false.
    const Case cases[] = {{"5.02", true}, {"4.10", false}, {"10.3", false}, {"v9", true},
                          {"", false},    {"abc", false},  {"0.5", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isPortaria671Firmware(QString::fromLatin1(c.version)), c.is671) << c.version;
}

TEST(AfdRecords, GeneratedIdentifiersAreValidAndDistinct)
{
    for (bool cpf : {false, true}) {
        const QStringList ids = generateIdentifiers(cpf, 200, 7);
        EXPECT_EQ(ids.size(), 200);
        // A set drops duplicates, so 200 entries prove the identifiers distinct.
        EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 200);
        for (const QString& id : ids)
            EXPECT_TRUE(cpf ? isValidCpf(id) : isValidPis(id)) << qPrintable(id);
        EXPECT_EQ(ids, generateIdentifiers(cpf, 200, 7)); // same seed, same people
    }
}

TEST(AfdRecords, StoreAnswersWithTheCollectionStatus)
{
    AfdStore store;
    store.add(5, QStringLiteral("five"));
    store.add(2, QStringLiteral("two")); // out of order
    store.add(3, QStringLiteral("three"));
    store.add(3, QStringLiteral("THREE")); // replaces
    EXPECT_EQ(store.size(), 3);
    EXPECT_EQ(store.highestNsr(), 5);

    struct Case {
        int nsr;
        int status;
        const char* line;
    };
    // Status 2 is a stored record with later ones, 3 the highest, 4 beyond it, and 5 a gap below
    // it.
    const Case cases[] = {{1, 5, ""}, {2, 2, "two"}, {3, 2, "THREE"}, {4, 5, ""}, {5, 3, "five"}, {6, 4, ""}};
    for (const Case& c : cases) {
        const AfdLookup found = store.lookup(c.nsr);
        EXPECT_EQ(found.status, c.status) << c.nsr;
        EXPECT_EQ(found.linha, QString::fromLatin1(c.line)) << c.nsr;
    }
    EXPECT_EQ(AfdStore().lookup(1).status, 4);
}

TEST(AfdRecords, NsrOfLine)
{
    // The first nine characters are the NSR, here 000000123; the 3 after them is the record type.
    EXPECT_EQ(nsrOfLine(QStringLiteral("0000001233...")), 123);
    EXPECT_EQ(nsrOfLine(QStringLiteral("00000012")), 0);
    EXPECT_EQ(nsrOfLine(QStringLiteral("00000a1233")), 0);
}
