// The reader of a clock's AFD file: whatever the bytes, a record it takes is a whole line of the input, with a
// nine-digit NSR above zero and, in the 671 layout, the CRC it ends with. And a clock's 671 file with one byte
// changed anywhere yields no record other than the clock's: the change is set aside, never taken (but in an event,
// type 6, which carries no CRC).

#include "fuzzinput.h"

#include "app/arquivoafd.h"
#include "app/cp1252.h"
#include "emulator/afdrecords.h"
#include "emulator/checkdigits.h"

#include <QHash>

#include <algorithm>

using namespace topdata;
using namespace topdata::fuzz;

namespace {

// A Portaria 671 clock's whole AFD, made once.
const QStringList& afdDoRelogio()
{
    static const QStringList linhas = [] {
        AfdPlano p;
        p.portaria671 = true;
        p.completo = true;
        p.registros = 40;
        p.inicio = QDateTime(QDate(2024, 1, 2), QTime(7, 0));
        p.pessoas = {{generateIdentifiers(true, 1, 1).front(), QStringLiteral("JOSÉ")}};
        p.empregador = {1, generateCnpj(2), QString(), QStringLiteral("EMPRESA"), QStringLiteral("MATRIZ")};
        p.cpfResponsavel = generateIdentifiers(true, 1, 3).front();
        return afd671(generateRecords(p), p.empregador,
                      AfdRep671{QStringLiteral("4004330012345"), generateCnpj(4), QStringLiteral("REP")},
                      QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
    }();
    return linhas;
}

void confereTomados(const ArquivoAfd& arquivo, const QByteArray& bytes)
{
    for (const RegistroArquivoAfd& r : arquivo.registros) {
        if (!r.valido())
            continue;
        const QByteArray linha = toCp1252(r.texto);
        confere(r.nsr > 0 && linha.size() > 10 && linha.left(9) == QByteArray::number(r.nsr).rightJustified(9, '0'),
                "a record taken has no NSR of its own", r.texto);
        // A whole line: at its line's start, and followed by a line end or the end of the input.
        qsizetype de = 0;
        for (int n = 1; n < r.linha; ++n)
            de = bytes.indexOf('\n', de) + 1;
        confere(de > 0 && bytes.mid(de, linha.size()) == linha, "a record taken is not its line of the input", r.texto);
        // Followed by its line end, or by nothing but line ends up to the end of the input.
        const QByteArray depois = bytes.mid(de + linha.size());
        confere(depois.startsWith('\n') || depois.startsWith("\r\n") ||
                    std::all_of(depois.begin(), depois.end(), [](char c) { return c == '\r' || c == '\n'; }),
                "a record taken is a piece of a line", r.texto);
        if (arquivo.leiaute == LeiauteAfd::Portaria671 && linha.at(9) != '6')
            confere(crc16KermitHex(linha.chopped(4)).toLatin1() == linha.right(4),
                    "a 671 record taken with a wrong CRC", r.texto);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Entrada in(data, size);
    const std::uint8_t modo = in.byte();
    QString erro;
    if ((modo & 1) == 0) {
        const QByteArray bytes = in.rest();
        if (const std::optional<ArquivoAfd> lido = leArquivoAfd(bytes, &erro))
            confereTomados(*lido, bytes);
        return 0;
    }

    // One byte of a clock's file changed.
    const QStringList& original = afdDoRelogio();
    QByteArray bytes;
    for (const QString& l : original)
        bytes += toCp1252(l) + "\r\n";
    const std::uint32_t onde = (std::uint32_t(in.byte()) << 16) | (std::uint32_t(in.byte()) << 8) | in.byte();
    const auto valor = static_cast<char>(in.byte());
    bytes[qsizetype(onde % std::uint32_t(bytes.size()))] = valor;
    const std::optional<ArquivoAfd> lido = leArquivoAfd(bytes, &erro);
    if (!lido)
        return 0; // the header was hit
    confereTomados(*lido, bytes);
    QHash<int, QString> doRelogio;
    for (const QString& l : original.mid(1, original.size() - 2))
        doRelogio.insert(nsrOfLine(l), l);
    for (const RegistroArquivoAfd& r : lido->registros)
        if (r.valido() && r.texto.at(9) != u'6')
            confere(doRelogio.value(r.nsr) == r.texto, "a changed record was taken", r.texto);
    return 0;
}
