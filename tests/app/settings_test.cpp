/*
 * Checks how the settings file SISTEMA.INI is read, from single keys up to the whole Settings
 * object, and where the program looks for its folders. IniFile reads key by key from the current
 * file or, through fotografia, from a text taken once; leSettings goes through the table of keys,
 * holds numbers to their range and returns notes on what it adjusted. The same table is compared
 * with the README and the example file, so a changed key must be changed in all three places. Most
 * tests write their own file in a temporary folder, while the folder test changes the process
 * environment and clears its variables at the end.
 */
#include "app/inifile.h"
#include "app/pastas.h"
#include "app/settings.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include <sys/stat.h>

using topdata::IniFile;
using topdata::Pastas;
using topdata::Settings;

namespace {

// One file content and the integer expected from it. The default, 10 in these rows, differs from
// the values that are read properly, so a fallback cannot pass for a successful read.
struct IniCase {
    const char* name;
    QByteArray file; // nullptr-like empty with `missing` for no file
    // True when no file is to be created at all, which is a different case from a file with no
    // bytes.
    bool missing;
    const char* key;
    int defaultValue;
    int expected;
};

// Carries no state of its own; each row of the table below becomes a separate test.
class IniIntegers : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniIntegers, ReadsWithProfileSemantics)
{
    const IniCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SISTEMA.INI"));
    // The inner block closes the file at its end, so the content is flushed before IniFile reads
    // it. For a missing file the path simply names nothing.
    if (!c.missing) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.file);
    }
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger(QStringLiteral("config"), QString::fromLatin1(c.key), c.defaultValue), c.expected);
}

// Text that is not wholly a number gives the default: "12abc" is not read as 12, and "0x" or "-"
// alone do not count as zero. A number too large for an int is still a number and goes to the
// nearest end, so 0xFFFFFFFF gives 2147483647 and not -1. Digits must be ASCII, and of two
// sections with one name the first wins. The row names become test names, so they must be unique
// and hold just letters, digits and underscores.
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
                      IniCase{"plus_sign", "[config]\ntemposinc=+8\n", false, "temposinc", 10, 8},
                      // Beyond an int: the nearest end, never the default nor a wrapped value.
                      IniCase{"decimal_beyond_int", "[config]\ntemposinc=99999999999\n", false, "temposinc", 10,
                              2147483647},
                      IniCase{"negative_beyond_int", "[config]\ntemposinc=-99999999999\n", false, "temposinc", 10,
                              -2147483647 - 1},
                      IniCase{"hexadecimal_beyond_int", "[config]\ntemposinc=0xFFFFFFFF\n", false, "temposinc", 10,
                              2147483647},
                      IniCase{"forty_digits", "[config]\ntemposinc=1234567890123456789012345678901234567890\n", false,
                              "temposinc", 10, 2147483647},
                      IniCase{"hexadecimal_prefix_alone", "[config]\ntemposinc=0x\n", false, "temposinc", 10, 10},
                      IniCase{"sign_alone", "[config]\ntemposinc=-\n", false, "temposinc", 10, 10},
                      IniCase{"arabic_indic_digits", "[config]\ntemposinc=\xd9\xa3\n", false, "temposinc", 10, 10},
                      IniCase{"zero", "[config]\ntemposinc=0\n", false, "temposinc", 10, 0},
                      IniCase{"first_of_two_sections", "[config]\ntemposinc=4\n[config]\ntemposinc=9\n", false,
                              "temposinc", 10, 4},
                      IniCase{"comment_line", "[config]\n;temposinc=4\ntemposinc=6\n", false, "temposinc", 10, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// The text after "debug=" and whether the flag must come out on.
struct BoolCase {
    const char* value;
    bool expected;
};

class IniBooleans : public ::testing::TestWithParam<BoolCase> {};

// A flag is an integer in disguise: 7 is on, while "yes" and "true" are not numbers and fall back
// to the default. That default is false here, which is why those rows expect false.
TEST_P(IniBooleans, NonZeroIntegerIsOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SISTEMA.INI"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("[config]\ndebug=") + GetParam().value + "\n");
    // Closed by hand because f is still in scope when the file is read; unflushed bytes would not
    // be seen.
    f.close();
    EXPECT_EQ(IniFile(path).readBool(QStringLiteral("config"), QStringLiteral("debug"), false), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Settings, IniBooleans,
                         ::testing::Values(BoolCase{"1", true}, BoolCase{"7", true}, BoolCase{"0", false},
                                           BoolCase{"yes", false}, BoolCase{"true", false}, BoolCase{"", false}));

// One IniFile object is kept through three states of the file: absent, written, rewritten. The
// results 10, 2 and 30 would stop changing if the object held on to an earlier text.
TEST(IniFile, EveryReadSeesTheCurrentFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SISTEMA.INI"));
    // Built before the file exists; the constructor must not need it.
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

// The byte E3 followed by "o" is not valid UTF-8, so the file has to be read as Windows-1252 for
// "joão" to come out. The reads also show that a key matches in any case, that a backslash is kept
// as it is and that the quotes around a value are dropped.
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
    // A key that is not in the file gives back the caller's default.
    EXPECT_EQ(ini.readString(QStringLiteral("config"), QStringLiteral("Password"), QStringLiteral("d")),
              QStringLiteral("d"));
}

// A settings file that cannot be read is refused with its reason, never read as all defaults.
TEST(IniFile, SnapshotRefusesWhatCannotBeReadAsSettings)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        // Puts the object under test at the given path; the first row leaves the path empty on
        // purpose. An ASSERT inside one of these functions ends that function alone, and the loop
        // goes on.
        std::function<void(const QString&)> make;
        // A part of the reason to look for, not the whole text.
        const char* reason;
    } casos[] = {
        {"missing", [](const QString&) {}, "arquivo não encontrado"},
        {"folder", [](const QString& p) { QDir().mkpath(p); }, "não é um arquivo comum"},
        {"fifo", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         "não é um arquivo comum"},
        {"over_1_mb",
         [](const QString& p) {
             // A valid setting followed by as many semicolons as the limit allows bytes, so the
             // file is over the limit by the 21 bytes of its first two lines. The valid key at the
             // top shows that the size alone refuses it.
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[config]\ntemposinc=5\n");
             f.write(QByteArray(IniFile::kTamanhoMaximo, ';'));
         },
         "maior que 1048576 bytes"},
        {"utf16_without_mark",
         [](const QString& p) {
             // Without a byte order mark nothing announces UTF-16. Each of these ASCII characters
             // then carries a zero byte, and that is what the refusal names.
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
        // A refused snapshot comes back empty, with its reason in motivo, so the caller can tell a
        // bad file from one that merely sets nothing.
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
    // The text is taken here, from a temporary IniFile that is gone after this statement, so the
    // snapshot must own what it holds.
    const std::optional<IniFile> foto = IniFile(path).fotografia(&motivo);
    ASSERT_TRUE(foto.has_value()) << motivo.toStdString();
    // With the file removed, the value 2 can come from nowhere but the snapshot; a fresh read
    // would give the default, 10.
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
        // The mark has to be asked for. It is what tells the reader the encoding and the byte
        // order; the loop tries both orders.
        QStringEncoder utf16(ordem, QStringEncoder::Flag::WriteBom);
        f.write(utf16.encode(QStringLiteral("[config]\r\ntemposinc=7\r\nUser=joão\r\n")));
        f.close();
        QString motivo;
        const std::optional<IniFile> foto = IniFile(path).fotografia(&motivo);
        ASSERT_TRUE(foto.has_value()) << motivo.toStdString();
        EXPECT_EQ(foto->readInteger(QStringLiteral("config"), QStringLiteral("temposinc"), 10), 7);
        // The accent proves that whole 16-bit units are decoded, which ASCII text alone would not
        // show.
        EXPECT_EQ(foto->readString(QStringLiteral("config"), QStringLiteral("user"), {}), QStringLiteral("joão"));
    }
}

// Every number is held to its range; a value taken to an end is said once per reading.
TEST(Settings, NumbersAreClampedToTheirRangeWithANote)
{
    // Rows with a note were taken to an end of the range; rows without one were either inside it
    // or not a number, in which case the default stands silently, as for "abc" and "12 s". Several
    // values sit where a narrower type would wrap: 4294967296 is 2 to the 32nd and would become 0,
    // and 18446744073709551617 is 2 to the 64th plus 1 and would become 1. Both must give the
    // upper end. The long hexadecimal 40 is just 64, so its length must not count against it.
    const struct {
        const char* linha;
        // Pointer to the member the key fills, so one loop can check different settings.
        int Settings::*membro;
        int esperado;
        // A part of the expected note. It quotes the value as the file has it, hexadecimal
        // included, and not the number it was turned into.
        const char* nota; // empty: no note
    } casos[] = {
        {"temposinc=2147483647", &Settings::tempoSinc, 1440,
         "Configuração ajustada: temposinc=2147483647 fora da faixa de 1 a 1440; usado 1440"},
        {"temposinc=0", &Settings::tempoSinc, 1, "Configuração ajustada: temposinc=0 fora da faixa de 1 a 1440; usado 1"},
        {"temposinc=-3", &Settings::tempoSinc, 1, "temposinc=-3"},
        {"temposinc=1440", &Settings::tempoSinc, 1440, ""},
        {"temposinc=abc", &Settings::tempoSinc, 10, ""},
        {"tempolimiterelogio=1", &Settings::tempoLimiteRelogio, 100, "tempolimiterelogio=1"},
        {"tempolimiterelogio=0x7fffffff", &Settings::tempoLimiteRelogio, 600000, "tempolimiterelogio=0x7fffffff"},
        // Beyond an int, in either base and of any length: still the nearest end, said as written.
        {"temposinc=99999999999", &Settings::tempoSinc, 1440,
         "Configuração ajustada: temposinc=99999999999 fora da faixa de 1 a 1440; usado 1440"},
        {"temposinc=0xFFFFFFFF", &Settings::tempoSinc, 1440, "temposinc=0xFFFFFFFF fora da faixa de 1 a 1440; usado 1440"},
        {"temposinc=-99999999999999999999999999", &Settings::tempoSinc, 1, "usado 1"},
        {"paralelismo=99999999999", &Settings::paralelismo, 64, "paralelismo=99999999999 fora da faixa de 1 a 64"},
        {"paralelismo=0x80000000", &Settings::paralelismo, 64, "paralelismo=0x80000000"},
        {"paralelismo=0x0000000000000000000000000040", &Settings::paralelismo, 64, ""},
        {"tempolimiterelogio=4294967296", &Settings::tempoLimiteRelogio, 600000, "tempolimiterelogio=4294967296"},
        {"tempolimiteidentificacao=18446744073709551617", &Settings::tempoLimiteIdentificacao, 600000,
         "tempolimiteidentificacao=18446744073709551617"},
        {"tempolimitecomando=0x10000000000000000", &Settings::tempoLimiteComando, 3600, "usado 3600"},
        {"tempolimitecomando=12 s", &Settings::tempoLimiteComando, 120, ""},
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
        // The rows share one path, so the previous content is cut off before the new line is
        // written.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[config]\n") + c.linha + "\n");
        f.close();
        QStringList notas;
        const Settings s = topdata::leSettings(IniFile(path), &notas);
        EXPECT_EQ(s.*c.membro, c.esperado) << c.linha;
        if (*c.nota == 0) {
            EXPECT_TRUE(notas.isEmpty()) << c.linha << ": " << notas.join('|').toStdString();
        } else {
            // Exactly one note: the other keys are absent from the file, and their defaults must
            // not raise any.
            ASSERT_EQ(notas.size(), 1) << c.linha;
            EXPECT_TRUE(notas[0].contains(QString::fromUtf8(c.nota))) << notas[0].toStdString();
        }
        // leTempoSinc reads this one key by a separate route and must reach the same number, so a
        // change to the range has to hold for both.
        if (c.membro == &Settings::tempoSinc)
            EXPECT_EQ(topdata::leTempoSinc(IniFile(path)), c.esperado) << c.linha;
    }
}

// --- the table of keys against what the operator reads: the README's settings table and the example file

QString textoDoArquivo(const char* relativo)
{
    // TOPDATA_SOURCE_DIR is set by the build, so the file is found whatever the working folder.
    // The check below is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value; on failure the text is empty and the caller's comparison fails too.
    QFile f(QStringLiteral(TOPDATA_SOURCE_DIR "/") + QString::fromLatin1(relativo));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relativo;
    return QString::fromUtf8(f.readAll());
}

// The default as the README writes it: a number, 0 or 1, `text` or "empty".
QString padraoNoReadme(const topdata::config::Chave& k)
{
    // A text given in the table wins over the default worked out from the member.
    if (k.padraoNoReadme)
        return QString::fromUtf8(k.padraoNoReadme);
    const Settings padrao;
    // k.membro is a variant of member pointers. get_if returns the address of the one held, so the
    // first star in padrao.**m reaches the member pointer and ".*" applies it to the default
    // settings.
    if (const auto* m = std::get_if<int Settings::*>(&k.membro))
        return QString::number(padrao.**m);
    if (const auto* b = std::get_if<bool Settings::*>(&k.membro))
        return padrao.**b ? QStringLiteral("1") : QStringLiteral("0");
    const QString& t = padrao.*std::get<QString Settings::*>(k.membro);
    // An empty default is written as the word "empty", because a blank cell would say nothing;
    // other texts go between backticks.
    return t.isEmpty() ? QStringLiteral("empty") : QLatin1Char('`') + t + QLatin1Char('`');
}

// The value the example file shows for a key: the default unless the table says otherwise.
QString valorDeExemplo(const topdata::config::Chave& k)
{
    // The table can give an example that differs from the default, for keys whose default would
    // show little.
    if (k.exemplo)
        return QString::fromUtf8(k.exemplo);
    const Settings padrao;
    if (const auto* m = std::get_if<int Settings::*>(&k.membro))
        return QString::number(padrao.**m);
    if (const auto* b = std::get_if<bool Settings::*>(&k.membro))
        return padrao.**b ? QStringLiteral("1") : QStringLiteral("0");
    // Raw text, unlike padraoNoReadme: in the settings file, backticks or the word "empty" would
    // be taken as part of the value.
    return padrao.*std::get<QString Settings::*>(k.membro);
}

// The words must be those of the README's "Read" column, letter for letter. The switch has no
// default branch, which lets a compiler point out a new enumerator that is not handled here.
QString leituraNoReadme(topdata::config::Leitura l)
{
    switch (l) {
    case topdata::config::Leitura::NaPartida:
        return QStringLiteral("at start");
    case topdata::config::Leitura::NaPartidaECadaMinuto:
        return QStringLiteral("at start and every minute");
    case topdata::config::Leitura::CadaCiclo:
        break;
    }
    return QStringLiteral("every cycle");
}

TEST(Settings, ReadmeTableIsTheTableOfKeys)
{
    const QString readme = textoDoArquivo("README.md");
    const qsizetype inicio = readme.indexOf(QStringLiteral("| Key | Default | Read | Meaning |"));
    ASSERT_GE(inicio, 0) << "README.md: no settings table";
    QStringList linhas;
    // Two lines are skipped, the header and the rule under it, and the table ends at the first
    // line that does not start with a bar. A blank line in the middle of the table would therefore
    // hide the rows after it.
    for (const QString& linha : readme.mid(inicio).split(QLatin1Char('\n')).mid(2)) {
        if (!linha.startsWith(QLatin1Char('|')))
            break;
        linhas << linha;
    }
    QStringList esperadas;
    for (const topdata::config::Chave& k : topdata::config::chaves())
        esperadas << QStringLiteral("| `%1` | %2 | %3 | %4 |")
                         .arg(QString::fromLatin1(k.nome), padraoNoReadme(k), leituraNoReadme(k.leitura),
                              QString::fromUtf8(k.significado));
    // Order counts as well as content: the README's rows must follow the order of
    // config::chaves(). The joined texts let a failure show both tables line by line.
    EXPECT_EQ(linhas.join(QLatin1Char('\n')).toStdString(), esperadas.join(QLatin1Char('\n')).toStdString());

    // The paragraph of ranges names each number with its range, as leSettings holds it.
    const qsizetype faixas = readme.indexOf(QStringLiteral("**Numbers are held to a range**"));
    ASSERT_GE(faixas, 0);
    // The text between the heading on ranges and the settings table, so a key named in the table
    // itself does not count as named in the paragraph.
    const QString paragrafo = readme.mid(faixas, inicio - faixas);
    for (const topdata::config::Chave& k : topdata::config::chaves()) {
        // Keys without a range, such as flags and texts, need no mention in the paragraph.
        if (!k.faixa)
            continue;
        const qsizetype onde = paragrafo.indexOf(QStringLiteral("`%1`").arg(QString::fromLatin1(k.nome)));
        ASSERT_GE(onde, 0) << k.nome << " is not in the paragraph of ranges";
        const QString faixa = QStringLiteral(" %1 to %2").arg(k.faixa->minimo).arg(k.faixa->maximo);
        // Searched from the key's own position onward, so a range that stands before the key is
        // not taken for its own.
        const qsizetype achada = paragrafo.indexOf(faixa, onde);
        // The digit check keeps a longer number from passing: for paralelismo, " 1 to 64" must not
        // be found inside " 1 to 640".
        EXPECT_TRUE(achada >= 0 && !paragrafo.at(achada + faixa.size()).isDigit())
            << k.nome << ": no \"" << faixa.toStdString() << "\" after it";
    }
}

TEST(Settings, ExampleFileShowsEveryKeyOnceAtItsValue)
{
    const QString exemplo = textoDoArquivo("packaging/SISTEMA.INI.exemplo");
    QStringList linhas; // the commented-out keys, in order
    // A commented-out key is told from an explanation by its shape: a semicolon, an equals sign
    // and no space. A key whose example value held a space would be taken for prose and missed.
    for (const QString& linha : exemplo.split(QLatin1Char('\n'))) {
        const QString l = linha.trimmed();
        if (l.startsWith(QLatin1Char(';')) && !l.contains(QLatin1Char(' ')) && l.contains(QLatin1Char('=')))
            linhas << l.mid(1);
    }
    QStringList esperadas;
    for (const topdata::config::Chave& k : topdata::config::chaves())
        esperadas << QString::fromLatin1(k.nome) + QLatin1Char('=') + valorDeExemplo(k);
    // Comparing whole lists catches a missing key, a repeated one, a wrong value and a different
    // order in one check.
    EXPECT_EQ(linhas.join(QLatin1Char('\n')).toStdString(), esperadas.join(QLatin1Char('\n')).toStdString());
    // The section line must be live and not commented out; otherwise a key the operator uncomments
    // would belong to no section and would not be read.
    EXPECT_TRUE(exemplo.contains(QStringLiteral("\n[config]\n"))) << "the example names no section [config]";
}

// The table drives leSettings: every key reaches its member, whatever its case in the file.
TEST(Settings, EveryKeyOfTheTableReachesItsMember)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SISTEMA.INI"));
    for (const topdata::config::Chave& k : topdata::config::chaves()) {
        // The value for plain text keys; the branches below replace it for the other kinds.
        QByteArray valor = "texto lido";
        // One above the minimum is inside the range and comes back unchanged: for a range of 1 to
        // 64 the file says 2. A number without a range gets 7.
        if (std::holds_alternative<int Settings::*>(k.membro))
            valor = QByteArray::number(k.faixa ? k.faixa->minimo + 1 : 7);
        else if (std::holds_alternative<bool Settings::*>(k.membro))
            valor = "1";
        else if (k.texto == topdata::config::Texto::Base64)
            valor = QByteArray("texto lido").toBase64();
        // Holds one key at a time, so a value that arrives in the member can have come from that
        // key alone.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The name is written in capitals to show that the table's spelling need not match the
        // file's.
        f.write("[config]\n" + QByteArray(k.nome).toUpper() + "=" + valor + "\n");
        f.close();
        // Called without a list for notes, which is optional.
        const Settings s = topdata::leSettings(IniFile(path));
        // Texts are all compared with the plain words, so a Base64 key passes only if leSettings
        // has decoded it.
        if (const auto* m = std::get_if<int Settings::*>(&k.membro))
            EXPECT_EQ(s.**m, valor.toInt()) << k.nome;
        else if (const auto* b = std::get_if<bool Settings::*>(&k.membro))
            EXPECT_TRUE(s.**b) << k.nome;
        else
            EXPECT_EQ(s.*std::get<QString Settings::*>(k.membro), QStringLiteral("texto lido")) << k.nome;
    }
}

// Settings, state and logs: beside the executable, unless the environment or the installation says.
// particao: k/n, livre (any case, blanks around) or empty; and the id lists of empresas and unidades.
TEST(Settings, ShareAndSiteListsAreReadOrRefused)
{
    struct Caso {
        const char* texto;
        // Whether the text is accepted. The empty text is, and means neither a share nor "livre";
        // "0/3" is refused because shares count from 1.
        bool valida;
        bool livre;
    };
    for (const Caso& c : {Caso{"", true, false}, Caso{"2/3", true, false}, Caso{"livre", true, true},
                          Caso{" LIVRE ", true, true}, Caso{"livres", false, false}, Caso{"0/3", false, false}}) {
        SCOPED_TRACE(c.texto);
        // An empty optional means refused, which the caller can tell apart from an accepted text
        // that sets no share.
        const std::optional<topdata::Particao> p = topdata::leParticao(QString::fromLatin1(c.texto));
        ASSERT_EQ(p.has_value(), c.valida);
        if (p)
            EXPECT_EQ(p->livre, c.livre);
    }
    // An empty or blank list is accepted as an empty set. It must not come back as a refusal,
    // since an optional without a value is unequal to any set.
    EXPECT_EQ(topdata::leListaDeIds(QString()), QSet<int>());
    EXPECT_EQ(topdata::leListaDeIds(QStringLiteral("  ")), QSet<int>());
    EXPECT_EQ(topdata::leListaDeIds(QStringLiteral("1, 2,7")), (QSet<int>{1, 2, 7}));
    // One bad item refuses the whole list; the good ids are not kept. An empty item, as in "1,,2"
    // or a lone comma, is bad too, though an entirely empty list is fine.
    for (const char* invalida : {"1;2", "1,,2", "um", "1.5", ","})
        EXPECT_FALSE(topdata::leListaDeIds(QString::fromLatin1(invalida))) << invalida;
}

TEST(Pastas, BesideTheExecutableUnlessToldOtherwise)
{
    // Variables left in the shell that started the tests would override the defaults checked
    // first, so they are cleared.
    for (const char* v : {topdata::kVariavelConfiguracao, topdata::kVariavelDados, topdata::kVariavelLogs})
        qunsetenv(v);
    // Compares the three folders at once. The expected paths end in a slash, also when the input
    // has none, because file names are joined straight onto them.
    const auto confere = [](const Pastas& p, const QString& config, const QString& dados, const QString& logs) {
        EXPECT_EQ(p.configuracao, config);
        EXPECT_EQ(p.dados, dados);
        EXPECT_EQ(p.logs, logs);
    };
    confere(topdata::pastasDoPrograma(QStringLiteral("/srv/ct/bin")), "/srv/ct/bin/", "/srv/ct/bin/", "/srv/ct/bin/");
    // The optional second argument names a settings folder. Away from /usr/bin, state and logs
    // follow it there.
    confere(topdata::pastasDoPrograma(QStringLiteral("/srv/ct/bin"), QStringLiteral("/srv/outra")), "/srv/outra/",
            "/srv/outra/", "/srv/outra/");
    // An executable in /usr/bin counts as installed, and the three folders then split among /etc,
    // /var/lib and /var/log.
    confere(topdata::pastasDoPrograma(QStringLiteral("/usr/bin")), "/etc/comunicacao-topdata/",
            "/var/lib/comunicacao-topdata/", "/var/log/comunicacao-topdata/");
    // For an installed program the argument moves the settings alone; state and logs stay in the
    // system's folders.
    confere(topdata::pastasDoPrograma(QStringLiteral("/usr/bin"), QStringLiteral("/etc/monitor")), "/etc/monitor/",
            "/var/lib/comunicacao-topdata/", "/var/log/comunicacao-topdata/");

    // One value has a trailing slash and the others do not, to show that neither a missing nor a
    // doubled one gets through.
    qputenv(topdata::kVariavelConfiguracao, "/cfg");
    qputenv(topdata::kVariavelDados, "/dados/");
    qputenv(topdata::kVariavelLogs, "/logs");
    confere(topdata::pastasDoPrograma(QStringLiteral("/srv/ct/bin")), "/cfg/", "/dados/", "/logs/");
    // The settings folder given as an argument wins over its variable, while the variables for
    // state and logs win over the installed folders.
    confere(topdata::pastasDoPrograma(QStringLiteral("/usr/bin"), QStringLiteral("/outra")), "/outra/", "/dados/",
            "/logs/");
    // With just the settings variable left, state and logs follow it to "/cfg/", as they follow
    // the argument above.
    qunsetenv(topdata::kVariavelDados);
    qunsetenv(topdata::kVariavelLogs);
    confere(topdata::pastasDoPrograma(QStringLiteral("/srv/ct/bin")), "/cfg/", "/cfg/", "/cfg/");
    // Leaves the environment clear of all three variables for tests that run later in the same
    // process.
    qunsetenv(topdata::kVariavelConfiguracao);
}

} // namespace
