#include "app/inifile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using topdata::IniFile;

namespace {

struct IniCase {
    const char* name;
    QByteArray file; // nullptr-like empty with `missing` for no file
    bool missing;
    const char* key;
    int defaultValue;
    int expected;
};

class IniIntegers : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniIntegers, ReadsWithProfileSemantics)
{
    const IniCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SISTEMA.INI"));
    if (!c.missing) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.file);
    }
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger(QStringLiteral("config"), QString::fromLatin1(c.key), c.defaultValue), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, IniIntegers,
    ::testing::Values(IniCase{"missing_file", "", true, "temposinc", 10, 10},
                      IniCase{"empty_file", "", false, "temposinc", 10, 10},
                      IniCase{"garbage_file", "\x01\xff\xfe garbage = = [[[\n", false, "temposinc", 10, 10},
                      IniCase{"plain", "[config]\ntemposinc=5\n", false, "temposinc", 10, 5},
                      IniCase{"crlf_and_blanks", "[config]\r\n  temposinc = 7 \r\n", false, "temposinc", 10, 7},
                      IniCase{"section_and_key_case", "[CONFIG]\nTempoSinc=3\n", false, "temposinc", 10, 3},
                      IniCase{"other_section", "[outra]\ntemposinc=3\n", false, "temposinc", 10, 10},
                      IniCase{"missing_key", "[config]\ndebug=1\n", false, "temposinc", 10, 10},
                      IniCase{"not_a_number", "[config]\ntemposinc=abc\n", false, "temposinc", 10, 10},
                      IniCase{"trailing_letters", "[config]\ntemposinc=12abc\n", false, "temposinc", 10, 10},
                      IniCase{"empty_value", "[config]\ntemposinc=\n", false, "temposinc", 10, 10},
                      IniCase{"hexadecimal", "[config]\ntemposinc=0x0F\n", false, "temposinc", 10, 15},
                      IniCase{"hexadecimal_upper", "[config]\ntemposinc=0X1a\n", false, "temposinc", 10, 26},
                      IniCase{"bad_hexadecimal", "[config]\ntemposinc=0xZZ\n", false, "temposinc", 10, 10},
                      IniCase{"negative", "[config]\ntemposinc=-2\n", false, "temposinc", 10, -2},
                      IniCase{"zero", "[config]\ntemposinc=0\n", false, "temposinc", 10, 0},
                      IniCase{"first_of_two_sections", "[config]\ntemposinc=4\n[config]\ntemposinc=9\n", false,
                              "temposinc", 10, 4},
                      IniCase{"comment_line", "[config]\n;temposinc=4\ntemposinc=6\n", false, "temposinc", 10, 6}),
    [](const auto& info) { return std::string(info.param.name); });

struct BoolCase {
    const char* value;
    bool expected;
};

class IniBooleans : public ::testing::TestWithParam<BoolCase> {};

TEST_P(IniBooleans, NonZeroIntegerIsOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SISTEMA.INI"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("[config]\ndebug=") + GetParam().value + "\n");
    f.close();
    EXPECT_EQ(IniFile(path).readBool(QStringLiteral("config"), QStringLiteral("debug"), false), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Settings, IniBooleans,
                         ::testing::Values(BoolCase{"1", true}, BoolCase{"7", true}, BoolCase{"0", false},
                                           BoolCase{"yes", false}, BoolCase{"true", false}, BoolCase{"", false}));

TEST(IniFile, EveryReadSeesTheCurrentFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SISTEMA.INI"));
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger(QStringLiteral("config"), QStringLiteral("temposinc"), 10), 10);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[config]\ntemposinc=2\n");
    f.close();
    EXPECT_EQ(ini.readInteger(QStringLiteral("config"), QStringLiteral("temposinc"), 10), 2);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[config]\ntemposinc=30\n");
    f.close();
    EXPECT_EQ(ini.readInteger(QStringLiteral("config"), QStringLiteral("temposinc"), 10), 30);
}

TEST(IniFile, TextValuesKeepAccentsInEitherEncoding)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SISTEMA.INI"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[config]\nHostName=servidor\\inst\ndatabaseAFD=\"bd afd\"\nUser=jo\xe3o\n"); // User in Windows-1252
    f.close();
    IniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("config"), QStringLiteral("hostname"), {}),
              QStringLiteral("servidor\\inst"));
    EXPECT_EQ(ini.readString(QStringLiteral("config"), QStringLiteral("databaseafd"), {}), QStringLiteral("bd afd"));
    EXPECT_EQ(ini.readString(QStringLiteral("config"), QStringLiteral("user"), {}), QStringLiteral("joão"));
    EXPECT_EQ(ini.readString(QStringLiteral("config"), QStringLiteral("Password"), QStringLiteral("d")),
              QStringLiteral("d"));
}

} // namespace
