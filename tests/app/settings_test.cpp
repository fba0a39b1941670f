#include "app/inifile.h"
#include "app/pastas.h"
#include "app/settings.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using topdata::IniFile;
using topdata::Pastas;
using topdata::Settings;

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

// A settings file that cannot be read is refused with its reason, never read as all defaults.
TEST(IniFile, SnapshotRefusesWhatCannotBeReadAsSettings)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        const char* reason;
    } casos[] = {
        {"missing", [](const QString&) {}, "arquivo não encontrado"},
        {"folder", [](const QString& p) { QDir().mkpath(p); }, "não é um arquivo comum"},
        {"fifo", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         "não é um arquivo comum"},
        {"over_1_mb",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[config]\ntemposinc=5\n");
             f.write(QByteArray(IniFile::kTamanhoMaximo, ';'));
         },
         "maior que 1048576 bytes"},
        {"utf16_without_mark",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             QStringEncoder utf16(QStringEncoder::Utf16LE);
             f.write(utf16.encode(QStringLiteral("[config]\r\ntemposinc=5\r\n")));
         },
         "bytes nulos"},
    };
    for (const auto& c : casos) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        c.make(path);
        QString motivo;
        EXPECT_FALSE(IniFile(path).fotografia(&motivo).has_value()) << c.name;
        EXPECT_TRUE(motivo.contains(QString::fromUtf8(c.reason))) << c.name << ": " << motivo.toStdString();
        // Key by key, the profile rule stays: the default, and no wait on a FIFO.
        EXPECT_EQ(IniFile(path).readInteger(QStringLiteral("config"), QStringLiteral("temposinc"), 10), 10) << c.name;
    }
}

TEST(IniFile, SnapshotKeepsTheTextItWasTaken)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SISTEMA.INI"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[config]\ntemposinc=2\n");
    f.close();
    QString motivo;
    const std::optional<IniFile> foto = IniFile(path).fotografia(&motivo);
    ASSERT_TRUE(foto.has_value()) << motivo.toStdString();
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(foto->readInteger(QStringLiteral("config"), QStringLiteral("temposinc"), 10), 2);
}

// A Windows "Unicode" save: UTF-16 with its byte order mark, either byte order.
TEST(IniFile, Utf16WithByteOrderMarkIsRead)
{
    QTemporaryDir dir;
    for (const auto ordem : {QStringEncoder::Utf16LE, QStringEncoder::Utf16BE}) {
        const QString path = dir.filePath(QStringLiteral("SISTEMA.INI"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QStringEncoder utf16(ordem, QStringEncoder::Flag::WriteBom);
        f.write(utf16.encode(QStringLiteral("[config]\r\ntemposinc=7\r\nUser=joão\r\n")));
        f.close();
        QString motivo;
        const std::optional<IniFile> foto = IniFile(path).fotografia(&motivo);
        ASSERT_TRUE(foto.has_value()) << motivo.toStdString();
        EXPECT_EQ(foto->readInteger(QStringLiteral("config"), QStringLiteral("temposinc"), 10), 7);
        EXPECT_EQ(foto->readString(QStringLiteral("config"), QStringLiteral("user"), {}), QStringLiteral("joão"));
    }
}

// Every number is held to its range; a value taken to an end is said once per reading.
TEST(Settings, NumbersAreClampedToTheirRangeWithANote)
{
    const struct {
        const char* linha;
        int Settings::*membro;
        int esperado;
        const char* nota; // empty: no note
    } casos[] = {
        {"temposinc=2147483647", &Settings::tempoSinc, 1440,
         "Configuração ajustada: temposinc=2147483647 fora da faixa de 1 a 1440; usado 1440"},
        {"temposinc=0", &Settings::tempoSinc, 1, "Configuração ajustada: temposinc=0 fora da faixa de 1 a 1440; usado 1"},
        {"temposinc=-3", &Settings::tempoSinc, 1, "temposinc=-3"},
        {"temposinc=1440", &Settings::tempoSinc, 1440, ""},
        {"temposinc=abc", &Settings::tempoSinc, 10, ""},
        {"tempolimiterelogio=1", &Settings::tempoLimiteRelogio, 100, "tempolimiterelogio=1"},
        {"tempolimiterelogio=0x7fffffff", &Settings::tempoLimiteRelogio, 600000, "tempolimiterelogio=2147483647"},
        {"tempolimiteconexao=0", &Settings::tempoLimiteConexao, 1, "tempolimiteconexao=0"},
        {"tempolimiteconexao=100000", &Settings::tempoLimiteConexao, 600, "tempolimiteconexao=100000"},
        {"paralelismo=0", &Settings::paralelismo, 1, "paralelismo=0"},
        {"paralelismo=1000", &Settings::paralelismo, 64, "paralelismo=1000"},
        {"paralelismo=64", &Settings::paralelismo, 64, ""},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SISTEMA.INI"));
    for (const auto& c : casos) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[config]\n") + c.linha + "\n");
        f.close();
        QStringList notas;
        const Settings s = topdata::leSettings(IniFile(path), &notas);
        EXPECT_EQ(s.*c.membro, c.esperado) << c.linha;
        if (*c.nota == 0) {
            EXPECT_TRUE(notas.isEmpty()) << c.linha << ": " << notas.join('|').toStdString();
        } else {
            ASSERT_EQ(notas.size(), 1) << c.linha;
            EXPECT_TRUE(notas[0].contains(QString::fromUtf8(c.nota))) << notas[0].toStdString();
        }
        if (c.membro == &Settings::tempoSinc)
            EXPECT_EQ(topdata::leTempoSinc(IniFile(path)), c.esperado) << c.linha;
    }
}

// Settings, state and logs: beside the executable, unless the environment or the installation says.
TEST(Pastas, BesideTheExecutableUnlessToldOtherwise)
{
    for (const char* v : {topdata::kVariavelConfiguracao, topdata::kVariavelDados, topdata::kVariavelLogs})
        qunsetenv(v);
    const auto confere = [](const Pastas& p, const QString& config, const QString& dados, const QString& logs) {
        EXPECT_EQ(p.configuracao, config);
        EXPECT_EQ(p.dados, dados);
        EXPECT_EQ(p.logs, logs);
    };
    confere(topdata::pastasDoPrograma(QStringLiteral("/srv/ct/bin")), "/srv/ct/bin/", "/srv/ct/bin/", "/srv/ct/bin/");
    confere(topdata::pastasDoPrograma(QStringLiteral("/srv/ct/bin"), QStringLiteral("/srv/outra")), "/srv/outra/",
            "/srv/outra/", "/srv/outra/");
    confere(topdata::pastasDoPrograma(QStringLiteral("/usr/bin")), "/etc/comunicacao-topdata/",
            "/var/lib/comunicacao-topdata/", "/var/log/comunicacao-topdata/");
    confere(topdata::pastasDoPrograma(QStringLiteral("/usr/bin"), QStringLiteral("/etc/monitor")), "/etc/monitor/",
            "/var/lib/comunicacao-topdata/", "/var/log/comunicacao-topdata/");

    qputenv(topdata::kVariavelConfiguracao, "/cfg");
    qputenv(topdata::kVariavelDados, "/dados/");
    qputenv(topdata::kVariavelLogs, "/logs");
    confere(topdata::pastasDoPrograma(QStringLiteral("/srv/ct/bin")), "/cfg/", "/dados/", "/logs/");
    confere(topdata::pastasDoPrograma(QStringLiteral("/usr/bin"), QStringLiteral("/outra")), "/outra/", "/dados/",
            "/logs/");
    qunsetenv(topdata::kVariavelDados);
    qunsetenv(topdata::kVariavelLogs);
    confere(topdata::pastasDoPrograma(QStringLiteral("/srv/ct/bin")), "/cfg/", "/cfg/", "/cfg/");
    qunsetenv(topdata::kVariavelConfiguracao);
}

} // namespace
