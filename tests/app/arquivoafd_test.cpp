// The reader of a clock's AFD file: whole files the emulator writes in both layouts read back record for record,
// and a table of files spoilt in one place each, where the one record at fault is set aside with its reason (or
// the file refused), and nothing else changes.

#include "app/arquivoafd.h"
#include "app/cp1252.h"
#include "emulator/afdrecords.h"
#include "emulator/checkdigits.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace topdata;

namespace {

const QString kSerie = QStringLiteral("4004330012345");
const QDateTime kGeracao(QDate(2024, 3, 1), QTime(18, 30));

// The cases below lean on this plan: they take the line at index 20 for a punch, and the first
// employee record of the 1510 layout for JOÃO's. A change to the record count, the start or the
// people can move what they spoil.
AfdPlano plano(bool p671)
{
    AfdPlano p;
    p.portaria671 = p671;
    p.completo = true;
    p.registros = 60; // every record type of the layout at least once
    p.inicio = QDateTime(QDate(2024, 1, 2), QTime(7, 0));
    // The accented letters make the round trip through Windows-1252 count: a reader that decoded
    // the bytes in another way would fail the text comparison.
    p.pessoas = {{generateIdentifiers(p671, 1, 7).front(), QStringLiteral("JOÃO DA CONCEIÇÃO")},
                 {generateIdentifiers(p671, 2, 8).back(), QStringLiteral("MARIA")}};
    p.empregador = {1, generateCnpj(3), QString(), QStringLiteral("EMPRESA LTDA"), QStringLiteral("MATRIZ")};
    p.cpfResponsavel = generateIdentifiers(true, 1, 9).front();
    return p;
}

// The whole AFD as the emulator's clock writes it: header, records, trailer.
QStringList afd(bool p671)
{
    const auto registros = generateRecords(plano(p671));
    const AfdEmpregador e = plano(p671).empregador;
    return p671 ? afd671(registros, e, AfdRep671{kSerie, generateCnpj(671), QStringLiteral("REP")}, kGeracao)
                : afd1510(registros, e, kSerie, kGeracao);
}

// The file's bytes: Windows-1252, where the code points U+0080 to U+009F (which no decoded text holds) stand for
// the byte of that value, so that a case can write a byte the code page leaves unassigned.
QByteArray bytes(const QStringList& linhas, const char* fim = "\r\n")
{
    QByteArray b;
    for (const QString& l : linhas) {
        // toCp1252 is bypassed for U+0080 to U+009F, so QChar(0x81) becomes the single byte 0x81.
        // Other characters are encoded one at a time, which is enough because each one stands for
        // one byte.
        for (const QChar c : l)
            b += c.unicode() >= 0x80 && c.unicode() <= 0x9F ? QByteArray(1, char(c.unicode())) : toCp1252(QString(c));
        b += fim;
    }
    return b;
}

// A 671 record with its CRC made again after a change, so that only the change is wrong.
QString recalculaCrc(const QString& linha)
{
    // The last four characters are the CRC in hexadecimal, computed over the encoded bytes of
    // everything before them. Without this step a changed field would be reported as a CRC error,
    // and the check of the field itself would not be tested.
    const QString corpo = linha.left(linha.size() - 4);
    return corpo + crc16KermitHex(toCp1252(corpo));
}

TEST(ArquivoAfd, ReadsBackEveryRecordTheEmulatorWritesInBothLayouts)
{
    for (const bool p671 : {false, true}) {
        SCOPED_TRACE(p671 ? "671" : "1510");
        const QStringList linhas = afd(p671);
        QString erro;
        const std::optional<ArquivoAfd> lido = leArquivoAfd(bytes(linhas), &erro);
        ASSERT_TRUE(lido) << erro.toStdString();
        EXPECT_EQ(lido->leiaute, p671 ? LeiauteAfd::Portaria671 : LeiauteAfd::Portaria1510);
        EXPECT_EQ(lido->numeroFabricacao, kSerie);
        EXPECT_TRUE(lido->ehDoRelogio(kSerie));
        // The serial number is compared without regard to leading zeros: the 16-digit form is the
        // same clock, while a different last digit is another one.
        EXPECT_TRUE(lido->ehDoRelogio(QStringLiteral("0004004330012345")));
        EXPECT_FALSE(lido->ehDoRelogio(QStringLiteral("4004330012346")));
        EXPECT_TRUE(lido->avisos.isEmpty()) << lido->avisos.join('\n').toStdString();
        EXPECT_FALSE(lido->temAssinatura);
        // The header and the trailer are not among the records, hence two fewer than the lines.
        ASSERT_EQ(lido->registros.size(), std::size_t(linhas.size() - 2));
        for (std::size_t i = 0; i < lido->registros.size(); ++i) {
            const RegistroArquivoAfd& r = lido->registros[i];
            EXPECT_TRUE(r.valido()) << r.linha << ": " << r.motivo.toStdString();
            EXPECT_EQ(r.texto, linhas[qsizetype(i) + 1]); // accents decoded as the clock sent them
            EXPECT_EQ(r.nsr, int(i) + 1);
            EXPECT_EQ(r.linha, int(i) + 2);
        }
    }
}

TEST(ArquivoAfd, LineEndsAndTheSignatureLineAreAcceptedAsAClockWritesThem)
{
    QStringList linhas = afd(true);
    // LF alone, empty lines at the end, and the 671 signature after the trailer.
    linhas << QStringLiteral("ASSINATURA_DIGITAL_EM_ARQUIVO_P7S");
    QString erro;
    std::optional<ArquivoAfd> lido = leArquivoAfd(bytes(linhas, "\n") + "\r\n\r\n", &erro);
    ASSERT_TRUE(lido) << erro.toStdString();
    EXPECT_TRUE(lido->temAssinatura);
    EXPECT_TRUE(lido->avisos.isEmpty()) << lido->avisos.join('\n').toStdString();
    // Three lines are not records here: header, trailer and signature. The blank lines were added
    // to the bytes and not to `linhas`, so they are not in this count.
    EXPECT_EQ(lido->registros.size(), std::size_t(linhas.size() - 3));

    // No line end after the trailer.
    QByteArray semFim = bytes(afd(false));
    // Takes off just the final "\r\n", so the trailer ends with the file.
    semFim.chop(2);
    lido = leArquivoAfd(semFim, &erro);
    ASSERT_TRUE(lido) << erro.toStdString();
    EXPECT_TRUE(lido->avisos.isEmpty()) << lido->avisos.join('\n').toStdString();
}

// One way to spoil a good file, and what the reader must then say. `estraga` changes the lines in
// place, before they are encoded. A `linhaDeLado` of -1 means that one record is set aside but its
// line number is not checked, for cases that search for their record.
struct Caso {
    const char* nome;
    bool p671;
    std::function<void(QStringList&)> estraga;
    int linhaDeLado;    // the line (from 1) set aside; 0: none
    const char* motivo; // part of its reason
    const char* aviso;  // part of the file's remark; nullptr: none
};

TEST(ArquivoAfd, ASpoiltRecordIsSetAsideAloneWithItsReason)
{
    const std::vector<Caso> casos{
        {"671 CRC that does not match", true, [](QStringList& l) { l[20].replace(l[20].size() - 1, 1, "X"); }, 21,
         "CRC", nullptr},
        {"671 punch of another CPF, CRC of the original", true,
         [](QStringList& l) { l[20][40] = QChar('0' + (l[20][40].digitValue() + 1) % 10); }, 21, "CRC", nullptr},
        {"671 punch with a letter in the CPF, CRC made again", true,
         [](QStringList& l) {
             // The pattern has to match the whole line, hence the ".*" at its end: nine characters
             // of NSR, then the record type. The search starts at index 10.
             const int i = l.indexOf(QRegularExpression("^.{9}3.*"), 10);
             // The CPF field covers indexes 34 to 45 of a 671 punch, after the NSR, the type and
             // the 24 characters of date and time, so index 40 falls inside it.
             l[i].replace(40, 1, "A");
             l[i] = recalculaCrc(l[i]);
         },
         -1, "CPF", nullptr},
        {"671 date that does not exist", true,
         [](QStringList& l) {
             // The date and time start at index 10 as "2024-01-...", so indexes 15 and 16 hold the
             // month, which becomes 13.
             l[20].replace(15, 2, "13");
             l[20] = recalculaCrc(l[20]);
         },
         21, "data e hora", nullptr},
        {"671 record of a REP-P (type 7)", true,
         [](QStringList& l) {
             // The type is the character at index 9. Besides the record set aside, the case
             // expects a remark on the counts, since the trailer still counts the record under its
             // former type.
             l[20].replace(9, 1, "7");
             l[20] = recalculaCrc(l[20]);
         },
         21, "tipo de registro \"7\"", "conta"},
        {"1510 punch on the 32nd", false, [](QStringList& l) { l[20].replace(10, 2, "32"); }, 21, "data ddmmaaaa",
         nullptr},
        {"1510 employee with an unknown operation", false,
         [](QStringList& l) {
             const int i = l.indexOf(QRegularExpression("^.{9}5.*"));
             // Index 22 is the operation letter of an employee record: it follows the NSR (9), the
             // type (1), the date (8) and the time (4).
             l[i].replace(22, 1, "X");
         },
         -1, "operação", nullptr},
        {"1510 name with a terminal escape", false,
         [](QStringList& l) {
             const int i = l.indexOf(QRegularExpression("^.{9}5.*"));
             // The name starts at index 35, so index 40 is the D of "JOÃO DA". The reason must
             // show the escape as the visible text \x1B, not as the raw character.
             l[i].replace(40, 1, QChar(0x1B));
         },
         -1, "nome \"JOÃO \\x1BA CONCEIÇÃO", nullptr},
        {"1510 name with a byte Windows-1252 leaves unassigned", false,
         [](QStringList& l) {
             const int i = l.indexOf(QRegularExpression("^.{9}5.*"));
             l[i].replace(41, 1, QChar(0x81)); // written as the byte 0x81
         },
         -1, "fora do Windows-1252", nullptr},
        {"1510 record one character short", false, [](QStringList& l) { l[20].chop(1); }, 21, "tem 33 caracteres",
         nullptr},
        {"NSR with a letter", false, [](QStringList& l) { l[20].replace(3, 1, "x"); }, 21, "NSR", nullptr},
        {"empty line among the records", false, [](QStringList& l) { l.insert(20, QString()); }, 21, "linha vazia",
         nullptr},
        {"truncated last line, no trailer", true,
         [](QStringList& l) {
             // Without the trailer the shortened record is the last line, as in a download cut off
             // midway. Both faults must be reported: the record for its length, the file for its
             // missing trailer.
             l.removeLast();
             l.last().chop(20);
         },
         -1, "caracteres; o leiaute fixa", "não tem trailer"},
        {"the same line twice", false, [](QStringList& l) { l.insert(21, l[20]); }, 22, "repete a linha 21", "conta"},
        {"trailer that counts one punch too many", false,
         [](QStringList& l) {
             QString& t = l.last();
             // Indexes 18 to 26 of the 1510 trailer hold the punch count, padded with zeros to
             // nine digits: 000000040 would become 000000041. The records are intact, so only the
             // file gets a remark.
             t.replace(18, 9, QStringLiteral("%1").arg(t.mid(18, 9).toInt() + 1, 9, 10, QChar('0')));
         },
         0, "", "o trailer conta"},
        {"a record after the 1510 trailer", false, [](QStringList& l) { l << l[5]; }, 0, "", "depois do fim"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QStringList linhas = afd(c.p671);
        const QStringList antes = linhas;
        c.estraga(linhas);
        QString erro;
        const std::optional<ArquivoAfd> lido = leArquivoAfd(bytes(linhas), &erro);
        ASSERT_TRUE(lido) << erro.toStdString();
        int deLado = 0;
        for (const RegistroArquivoAfd& r : lido->registros) {
            // A valid record must still carry its own line's text and number, which shows that the
            // spoilt line did not shift those after it.
            if (r.valido()) {
                EXPECT_EQ(r.texto, linhas[r.linha - 1]);
                continue;
            }
            ++deLado;
            // What is shown of a line set aside never reaches a terminal with a control character.
            for (const QString& mostrado : {r.motivo, r.texto})
                EXPECT_FALSE(mostrado.contains(QRegularExpression("[\\x00-\\x1f\\x7f]"))) << mostrado.toStdString();
            if (c.linhaDeLado > 0)
                EXPECT_EQ(r.linha, c.linhaDeLado);
            EXPECT_TRUE(r.motivo.contains(QString::fromUtf8(c.motivo))) << r.motivo.toStdString();
        }
        // Exactly one record may be set aside, so a fault that spreads to its neighbours fails
        // here even when their reasons would match.
        EXPECT_EQ(deLado, c.linhaDeLado == 0 ? 0 : 1);
        if (c.aviso)
            EXPECT_TRUE(lido->avisos.join('\n').contains(QString::fromUtf8(c.aviso)))
                << lido->avisos.join('\n').toStdString();
        else
            EXPECT_TRUE(lido->avisos.isEmpty()) << lido->avisos.join('\n').toStdString();
    }
}

TEST(ArquivoAfd, AnNsrWithTwoDifferentLinesSetsAsideBoth)
{
    QStringList linhas = afd(false);
    linhas.insert(21, linhas[20]);
    // The last four digits of the punch's identifier change while the length and the NSR stay the
    // same. An exact copy would set aside only the second line; here nothing tells which of the
    // two is right, so neither is kept.
    linhas[21].replace(30, 4, "0000");
    QString erro;
    const std::optional<ArquivoAfd> lido = leArquivoAfd(bytes(linhas), &erro);
    ASSERT_TRUE(lido) << erro.toStdString();
    QStringList deLado;
    for (const RegistroArquivoAfd& r : lido->registros)
        if (!r.valido())
            deLado << QStringLiteral("%1: %2").arg(r.linha).arg(r.motivo);
    EXPECT_EQ(deLado, (QStringList{"21: o NSR 20 aparece com conteúdos diferentes nas linhas 21, 22",
                                   "22: o NSR 20 aparece com conteúdos diferentes nas linhas 21, 22"}));
}

TEST(ArquivoAfd, AFileWithoutAValidHeaderIsRefused)
{
    // Changes only the header of a good file, so the refusal can come from nothing else.
    const auto header = [](bool p671, const std::function<void(QString&)>& muda) {
        QStringList l = afd(p671);
        muda(l[0]);
        return bytes(l);
    };
    const std::vector<std::pair<QByteArray, const char*>> casos{
        {QByteArray(), "vazio"},
        {"\r\n\r\n", "vazio"},
        {QByteArray("\xEF\xBB\xBF") + bytes(afd(false)), "a linha 1 tem 235 caracteres"},
        {bytes(afd(false).mid(1)), "a linha 1 tem 299 caracteres"},
        {header(false, [](QString& h) { h.replace(12, 1, "A"); }), "CNPJ ou CPF do empregador"},
        {header(false, [](QString& h) { h.replace(9, 1, "2"); }), "tipo do registro"},
        {header(true, [](QString& h) { h.replace(h.size() - 1, 1, h.endsWith('0') ? "1" : "0"); }), "CRC"},
        {header(false, [](QString& h) { h.replace(204, 8, "31022024"); }), "data inicial"},
        {QByteArray(100000, '\0'), "a linha 1 tem 100000 caracteres"},
    };
    for (const auto& [arquivo, motivo] : casos) {
        QString erro;
        EXPECT_FALSE(leArquivoAfd(arquivo, &erro)) << motivo;
        EXPECT_TRUE(erro.contains(QString::fromUtf8(motivo))) << erro.toStdString();
    }
}

TEST(ArquivoAfd, AFileOfGarbageLinesKeepsAThousandOfThemAndCountsTheRest)
{
    QStringList linhas = afd(false);
    // The trailer is taken off and put back last, so that the garbage lies among the records and
    // not after the end of the file.
    const QString trailer = linhas.takeLast();
    for (int i = 0; i < 5000; ++i)
        linhas << (i % 2 ? QString() : QStringLiteral("lixo"));
    linhas << trailer;
    QString erro;
    const std::optional<ArquivoAfd> lido = leArquivoAfd(bytes(linhas), &erro);
    ASSERT_TRUE(lido) << erro.toStdString();
    // Half of the 5000 lines are empty and half hold text, and both kinds count against the same
    // limit: 1000 listed and 4000 only counted make up the 5000.
    EXPECT_EQ(lido->deixadosListados, 1000);
    EXPECT_EQ(lido->deixadosAlem, 4000);
    // The limit applies to lines set aside, not to good records: all of these remain.
    EXPECT_EQ(std::count_if(lido->registros.begin(), lido->registros.end(),
                            [](const RegistroArquivoAfd& r) { return r.valido(); }),
              afd(false).size() - 2);
}

TEST(ArquivoAfd, AFileThatCannotBeReadIsRefusedWithItsReason)
{
    QTemporaryDir dir;
    QFile grande(dir.filePath(QStringLiteral("grande.txt")));
    ASSERT_TRUE(grande.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that must be refused. resize() sets the length
    // without the test having to write 64 MB.
    ASSERT_TRUE(grande.resize(kTamanhoMaximoArquivoAfd + 1));
    grande.close();
    QString motivo;
    // Given a QString, leArquivoAfd takes a path and opens the file itself; the other tests pass a
    // QByteArray with the contents.
    EXPECT_FALSE(leArquivoAfd(grande.fileName(), &motivo));
    EXPECT_EQ(motivo, QStringLiteral("o arquivo tem mais de 64 MB"));

    QString erro;
    EXPECT_FALSE(leArquivoAfd(QStringLiteral("/nao/existe/afd.txt"), &erro));
    EXPECT_EQ(erro, QStringLiteral("arquivo não encontrado"));
    // The root directory exists but is not a regular file, so its reason must differ from that of
    // a missing path.
    EXPECT_FALSE(leArquivoAfd(QStringLiteral("/"), &erro));
    EXPECT_EQ(erro, QStringLiteral("não é um arquivo comum"));
}

} // namespace
