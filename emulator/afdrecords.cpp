/*
 * Builds fixed-width AFD lines in the Portaria 1510 and 671 layouts, generates repeatable test
 * data for them and keeps lines by NSR. The afd… line builders pad each field through shared
 * helpers, and generateRecords picks one per NSR according to the plan. afd1510 and afd671 then
 * wrap such records in a header, dated by periodo, and a trailer, counted by countRecordTypes. The
 * records must be in NSR order and in the layout of the function that wraps them, because dates
 * are read back from fixed positions. AfdStore holds lines sorted by NSR and answers lookups with
 * the collection's status values.
 */
#include "emulator/afdrecords.h"

#include "emulator/checkdigits.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

namespace topdata {

bool isPortaria671Firmware(const QString& version)
{
    // The view borrows the string's UTF-16 buffer without copying, so it is valid only while
    // `version` lives, which covers this call.
    return ehFirmwarePortaria671(
        std::u16string_view(reinterpret_cast<const char16_t*>(version.utf16()), std::size_t(version.size())));
}

namespace {

QString nsrText(int nsr)
{
    return QStringLiteral("%1").arg(nsr, 9, 10, QChar(u'0'));
}

// A Portaria 1510 numeric field: right-aligned, leading zeros.
QString numero(const QString& digits, int width)
{
    // The last argument cuts a value longer than the field to its first `width` characters, so the
    // line length never changes: "123" in 5 gives "00123", "1234567" gives "12345".
    return digits.rightJustified(width, u'0', true);
}

// A text field (and any Portaria 671 field): left-aligned, blanks after it.
QString texto(const QString& text, int width)
{
    // Overlong text is cut here too, otherwise every later field would shift.
    return text.leftJustified(width, u' ', true);
}

QString data1510(const QDateTime& when)
{
    return when.toString(QStringLiteral("ddMMyyyy"));
}

QString hora1510(const QDateTime& when)
{
    return when.toString(QStringLiteral("HHmm"));
}

// Portaria 671 date and time: seconds always 00, Brasília time offset.
QString dh671(const QDateTime& when)
{
    // The offset is literal text and no conversion takes place, so `when` must already be in that
    // local time.
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm")) + QStringLiteral(":00-0300");
}

QString comCrc(const QString& body)
{
    // The CRC runs over the Latin-1 bytes, one per character, and not over UTF-8, where an
    // accented letter would count as two.
    return body + crc16KermitHex(body.toLatin1());
}

// The date a record line starts with (every NSR-numbered record puts one right after its type).
QDate dataDaLinha(const QString& linha, bool portaria671)
{
    // Position 10 follows the nine NSR digits and the type. For a time-set record this is the date
    // before the adjustment.
    return portaria671 ? QDate::fromString(linha.mid(10, 10), QStringLiteral("yyyy-MM-dd"))
                       : QDate::fromString(linha.mid(10, 8), QStringLiteral("ddMMyyyy"));
}

std::pair<QDate, QDate> periodo(const std::vector<std::pair<int, QString>>& records, bool portaria671,
                                const QDateTime& geracao)
{
    QDate first;
    QDate last;
    // Takes the first and the last readable date in record order, not the smallest and largest, so
    // a clock set back can give an end before the start. Lines without a valid date are passed
    // over.
    for (const auto& [nsr, linha] : records) {
        const QDate d = dataDaLinha(linha, portaria671);
        if (!d.isValid())
            continue;
        if (!first.isValid())
            first = d;
        last = d;
    }
    if (!first.isValid())
        first = last = geracao.date();
    return {first, last};
}

QString quantidade(int n)
{
    return QStringLiteral("%1").arg(n, 9, 10, QChar(u'0'));
}

} // namespace

QString afdLinha1510(int nsr, const QDateTime& when, const QString& pis)
{
    // NSR 7 on 5 January 2024 at 08:30 with PIS 12345678901 gives "000000007" "3" "05012024"
    // "0830" "012345678901", 34 characters.
    return nsrText(nsr) + u'3' + data1510(when) + hora1510(when) + numero(pis, 12);
}

QString afdEmpresa1510(int nsr, const QDateTime& when, const AfdEmpregador& e)
{
    return nsrText(nsr) + u'2' + data1510(when) + hora1510(when) + QString::number(e.tipo) +
           numero(e.identificador, 14) + numero(e.cei, 12) + texto(e.razaoSocial, 150) + texto(e.local, 100);
}

QString afdAjuste1510(int nsr, const QDateTime& antes, const QDateTime& depois)
{
    return nsrText(nsr) + u'4' + data1510(antes) + hora1510(antes) + data1510(depois) + hora1510(depois);
}

QString afdEmpregado1510(int nsr, const QDateTime& when, QChar operacao, const QString& pis, const QString& nome)
{
    return nsrText(nsr) + u'5' + data1510(when) + hora1510(when) + operacao + numero(pis, 12) + texto(nome, 52);
}

QString afdLinha671(int nsr, const QDateTime& when, const QString& cpf)
{
    // Unlike the other fields of this layout the CPF is padded on the left, so its 11 digits get
    // one leading zero.
    return comCrc(nsrText(nsr) + u'3' + dh671(when) + cpf.rightJustified(12, u'0', true));
}

QString afdEmpresa671(int nsr, const QDateTime& when, const QString& cpfResponsavel, const AfdEmpregador& e)
{
    // The responsible person's CPF takes 14 characters here but 11 in the time-set and employee
    // records.
    return comCrc(nsrText(nsr) + u'2' + dh671(when) + texto(cpfResponsavel, 14) + QString::number(e.tipo) +
                  texto(e.identificador, 14) + texto(e.cei, 14) + texto(e.razaoSocial, 150) + texto(e.local, 100));
}

QString afdAjuste671(int nsr, const QDateTime& antes, const QDateTime& depois, const QString& cpfResponsavel)
{
    return comCrc(nsrText(nsr) + u'4' + dh671(antes) + dh671(depois) + texto(cpfResponsavel, 11));
}

QString afdEmpregado671(int nsr, const QDateTime& when, QChar operacao, const QString& cpf, const QString& nome,
                        const QString& cpfResponsavel)
{
    // The four blanks fill the field for further data, which is left empty but must keep its
    // width.
    return comCrc(nsrText(nsr) + u'5' + dh671(when) + operacao + cpf.rightJustified(12, u'0', true) + texto(nome, 52) +
                  texto(QString(), 4) + texto(cpfResponsavel, 11));
}

QString afdEvento671(int nsr, const QDateTime& when, int evento)
{
    return nsrText(nsr) + u'6' + dh671(when) + QStringLiteral("%1").arg(evento, 2, 10, QChar(u'0'));
}

std::vector<std::pair<int, QString>> generateRecords(const AfdPlano& p)
{
    static constexpr int kEventos[] = {2, 3, 4, 5, 6, 1};
    static constexpr char16_t kOperacoes[] = {u'A', u'E', u'I'};
    std::vector<std::pair<int, QString>> out;
    // With nobody to punch, the remainders by `n` below would divide by zero.
    if (p.pessoas.empty())
        return out;
    // A negative count would turn into a huge size when cast; as zero it reserves nothing, and the
    // loop does not run.
    out.reserve(static_cast<std::size_t>(std::max(p.registros, 0)));
    const auto n = static_cast<qsizetype>(p.pessoas.size());
    const auto punch = [&](int nsr, const QDateTime& when, const QString& id) {
        return p.portaria671 ? afdLinha671(nsr, when, id) : afdLinha1510(nsr, when, id);
    };
    const auto empregado = [&](int nsr, const QDateTime& when, QChar operacao, const AfdPessoa& pessoa) {
        return p.portaria671 ? afdEmpregado671(nsr, when, operacao, pessoa.identificador, pessoa.nome, p.cpfResponsavel)
                             : afdEmpregado1510(nsr, when, operacao, pessoa.identificador, pessoa.nome);
    };
    // With 3 people, NSR 1 is the employer, 2 to 4 are the inclusions and 5 is the first common
    // record.
    const int primeiraComum = p.completo ? 2 + static_cast<int>(n) : 1; // NSR where punches and changes begin
    qsizetype batidas = 0;
    for (int nsr = 1; nsr <= p.registros; ++nsr) {
        // Widened to 64 bits before multiplying, so a long plan does not overflow int. With 7
        // minutes, NSR 3 falls 14 minutes after the start.
        const QDateTime when = p.inicio.addSecs(qint64(nsr - 1) * p.intervaloMinutos * 60);
        QString linha;
        if (!p.completo) {
            linha = punch(nsr, when, p.pessoas[static_cast<std::size_t>((nsr - 1) % n)].identificador);
        } else if (nsr == 1) {
            linha = p.portaria671 ? afdEmpresa671(nsr, when, p.cpfResponsavel, p.empregador)
                                  : afdEmpresa1510(nsr, when, p.empregador);
        } else if (nsr < primeiraComum) {
            linha = empregado(nsr, when, u'I', p.pessoas[static_cast<std::size_t>(nsr - 2)]);
        } else {
            const int k = nsr - primeiraComum;
            // Position within the run of 20, counted from 0. With 3 people, NSR 12 is slot 7, NSR
            // 18 slot 13, NSR 22 slot 17, and the next run starts at NSR 25.
            const int slot = k % 20;
            const int ciclo = k / 20;
            if (slot == 7) {
                const QDateTime depois = when.addSecs(60);
                linha = p.portaria671 ? afdAjuste671(nsr, when, depois, p.cpfResponsavel)
                                      : afdAjuste1510(nsr, when, depois);
            } else if (slot == 13) {
                // The operation changes every run and the person every three, so one person is
                // altered, excluded and included again before the next one's turn.
                linha = empregado(nsr, when, QChar(kOperacoes[ciclo % 3]),
                                  p.pessoas[static_cast<std::size_t>((ciclo / 3) % n)]);
            } else if (slot == 17 && p.portaria671) {
                linha = afdEvento671(nsr, when, kEventos[ciclo % 6]);
            } else {
                // A separate counter keeps the turns unbroken by other records: with 3 people,
                // slot 6 of the first run is person 0 and slot 8 is person 1. Slot 17 also lands
                // here on a Portaria 1510 clock.
                linha = punch(nsr, when, p.pessoas[static_cast<std::size_t>(batidas++ % n)].identificador);
            }
        }
        // Absent NSRs are built and then dropped, so times and turns still advance and the other
        // records stay the same whatever is left out.
        if (!p.ausentes.count(nsr))
            out.emplace_back(nsr, linha);
    }
    return out;
}

std::array<int, 10> countRecordTypes(const std::vector<std::pair<int, QString>>& records)
{
    std::array<int, 10> counts{};
    for (const auto& [nsr, linha] : records) {
        // Index 9 is the type character. Lines too short to have one, or with a non-digit there,
        // are not counted.
        if (linha.size() > 9 && linha.at(9) >= u'0' && linha.at(9) <= u'9')
            ++counts[static_cast<std::size_t>(linha.at(9).unicode() - u'0')];
    }
    return counts;
}

QStringList afd1510(const std::vector<std::pair<int, QString>>& records, const AfdEmpregador& e,
                    const QString& numeroFabricacao, const QDateTime& geracao)
{
    // The flag selects the date layout used to read the records back; with the wrong one the dates
    // would not parse and the period would fall back to the generation date.
    const auto [inicio, fim] = periodo(records, false, geracao);
    QStringList out;
    out.reserve(static_cast<qsizetype>(records.size()) + 2);
    out.append(QStringLiteral("000000000") + u'1' + QString::number(e.tipo) + numero(e.identificador, 14) +
               numero(e.cei, 12) + texto(e.razaoSocial, 150) + numero(numeroFabricacao, 17) +
               inicio.toString(QStringLiteral("ddMMyyyy")) + fim.toString(QStringLiteral("ddMMyyyy")) +
               data1510(geracao) + hora1510(geracao));
    for (const auto& [nsr, linha] : records)
        out.append(linha);
    const std::array<int, 10> n = countRecordTypes(records);
    // Only types 2 to 5 have a count here, giving 46 characters.
    out.append(QStringLiteral("999999999") + quantidade(n[2]) + quantidade(n[3]) + quantidade(n[4]) + quantidade(n[5]) +
               u'9');
    return out;
}

QStringList afd671(const std::vector<std::pair<int, QString>>& records, const AfdEmpregador& e, const AfdRep671& rep,
                   const QDateTime& geracao)
{
    const auto [inicio, fim] = periodo(records, true, geracao);
    QStringList out;
    out.reserve(static_cast<qsizetype>(records.size()) + 2);
    // The CRC covers the whole header, so every field must be in place before comCrc is called;
    // the line then has 302 characters.
    out.append(comCrc(QStringLiteral("000000000") + u'1' + QString::number(e.tipo) + texto(e.identificador, 14) +
                      texto(e.cei, 14) + texto(e.razaoSocial, 150) + texto(rep.numeroFabricacao, 17) +
                      inicio.toString(QStringLiteral("yyyy-MM-dd")) + fim.toString(QStringLiteral("yyyy-MM-dd")) +
                      dh671(geracao) + QStringLiteral("003") + u'1' + texto(rep.fabricante, 14) +
                      texto(rep.modelo, 30)));
    for (const auto& [nsr, linha] : records)
        out.append(linha);
    const std::array<int, 10> n = countRecordTypes(records);
    // The trailer does not go through comCrc: it ends at the type digit, after 64 characters.
    out.append(QStringLiteral("999999999") + quantidade(n[2]) + quantidade(n[3]) + quantidade(n[4]) + quantidade(n[5]) +
               quantidade(n[6]) + quantidade(n[7]) + u'9');
    return out;
}

QString generateCnpj(quint32 seed)
{
    QRandomGenerator random(seed);
    // Eight digits of the company, then 0001: the head office.
    const QString base =
        QStringLiteral("%1").arg(random.bounded(1, 99999999), 8, 10, QChar(u'0')) + QStringLiteral("0001");
    // 8 digits, the 4 of the branch and the 2 check digits make 14.
    return base + cnpjCheckDigits(base);
}

QStringList generateIdentifiers(bool cpf, int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList ids;
    QSet<QString> seen;
    // Rejected and repeated numbers just draw again from the same sequence, so the result depends
    // only on the arguments, and a larger count with the same seed extends the shorter list. A
    // count of zero or less gives an empty list.
    while (ids.size() < count) {
        QString id;
        if (cpf) {
            const QString base = QStringLiteral("%1").arg(random.bounded(1, 999999999), 9, 10, QChar(u'0'));
            id = base + cpfCheckDigits(base);
            if (!isValidCpf(id))
                continue; // nine equal digits
        } else {
            // PIS numbers begin with 1 or 2.
            const QString base =
                QStringLiteral("%1%2").arg(random.bounded(1, 3)).arg(random.bounded(0, 999999999), 9, 10, QChar(u'0'));
            // The upper bound of bounded is exclusive, so the first digit is 1 or 2; nine more and
            // the check digit make 11.
            id = base + QString::number(pisCheckDigit(base));
        }
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

void AfdStore::add(int nsr, const QString& linha)
{
    // Lines that arrive in ascending order are appended without a search. The vector must stay
    // sorted with no repeated NSR, since lookup and highestNsr depend on it.
    if (m_lines.empty() || m_lines.back().first < nsr) {
        m_lines.emplace_back(nsr, linha);
        return;
    }
    // Finds the first entry not below `nsr`: with 1, 2 and 5 held, 3 goes in before 5, while 5
    // replaces the line already there.
    auto it = std::lower_bound(m_lines.begin(), m_lines.end(), nsr,
                               [](const auto& entry, int value) { return entry.first < value; });
    if (it != m_lines.end() && it->first == nsr)
        it->second = linha;
    else
        m_lines.emplace(it, nsr, linha);
}

AfdLookup AfdStore::lookup(int nsr) const
{
    auto it = std::lower_bound(m_lines.begin(), m_lines.end(), nsr,
                               [](const auto& entry, int value) { return entry.first < value; });
    // With 1, 2 and 5 held, 6 ends here, as does any NSR in an empty store; 3 is a gap, 2 is ready
    // and 5 is the last.
    if (it == m_lines.end())
        return {kColetaSemRegistros, {}};
    if (it->first != nsr)
        return {kColetaSemEsseNsr, {}};
    return {std::next(it) == m_lines.end() ? kColetaUltimo : kColetaPronto, it->second};
}

int nsrOfLine(const QString& linha)
{
    if (linha.size() < 9)
        return 0;
    bool ok = false;
    const QString head = linha.left(9);
    // toInt alone would also accept a sign or surrounding blanks, such as "+00000012".
    for (QChar c : head) {
        if (c < u'0' || c > u'9')
            return 0;
    }
    // A header's "000000000" gives 0 just as an unreadable line does, while a trailer's
    // "999999999" comes back as an ordinary number.
    const int nsr = head.toInt(&ok);
    return ok ? nsr : 0;
}

} // namespace topdata
