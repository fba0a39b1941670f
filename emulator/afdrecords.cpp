#include "emulator/afdrecords.h"

#include "emulator/checkdigits.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

namespace topdata {

bool isPortaria671Firmware(const QString& version)
{
    for (QChar c : version) {
        if (c >= u'0' && c <= u'9')
            return c >= u'5';
    }
    return false;
}

QString afdLinha1510(int nsr, const QDateTime& when, const QString& pis)
{
    return QStringLiteral("%1").arg(nsr, 9, 10, QChar(u'0')) + u'3' + when.toString(QStringLiteral("ddMMyyyyHHmm")) +
           pis.rightJustified(12, u'0', true);
}

QString afdLinha671(int nsr, const QDateTime& when, const QString& cpf)
{
    const QString body = QStringLiteral("%1").arg(nsr, 9, 10, QChar(u'0')) + u'7' +
                         when.toString(QStringLiteral("yyyy-MM-ddTHH:mm")) + QStringLiteral(":00-0300") +
                         cpf.rightJustified(12, u'0', true);
    return body + crc16KermitHex(body.toLatin1());
}

QStringList generateIdentifiers(bool cpf, int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList ids;
    QSet<QString> seen;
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
    if (m_lines.empty() || m_lines.back().first < nsr) {
        m_lines.emplace_back(nsr, linha);
        return;
    }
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
    if (it == m_lines.end())
        return {4, {}};
    if (it->first != nsr)
        return {5, {}};
    return {std::next(it) == m_lines.end() ? 3 : 2, it->second};
}

int nsrOfLine(const QString& linha)
{
    if (linha.size() < 9)
        return 0;
    bool ok = false;
    const QString head = linha.left(9);
    for (QChar c : head) {
        if (c < u'0' || c > u'9')
            return 0;
    }
    const int nsr = head.toInt(&ok);
    return ok ? nsr : 0;
}

} // namespace topdata
