/*
 * Reads and writes values held between an opening and a closing tag in flat text. ExtraiTag finds
 * both tags through indexOfFoldedAZ, so tag case is ignored for A to Z only, while the extracted
 * value keeps its own case.
 */
#include "clock/taggedtext.h"

namespace topdata {

namespace {

constexpr char16_t foldAZ(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

qsizetype indexOfFoldedAZ(QStringView haystack, QStringView needle)
{
    const qsizetype m = needle.size();
    // Negative when the needle is longer than the haystack, so the loop does not run and the
    // result is -1.
    const qsizetype last = haystack.size() - m;
    if (m == 0)
        return 0;
    const char16_t* h = reinterpret_cast<const char16_t*>(haystack.utf16());
    const char16_t* n = reinterpret_cast<const char16_t*>(needle.utf16());
    const char16_t first = foldAZ(n[0]);
    for (qsizetype i = 0; i <= last; ++i) {
        if (foldAZ(h[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < m && foldAZ(h[i + k]) == foldAZ(n[k]))
            ++k;
        if (k == m)
            return i;
    }
    return -1;
}

QString ExtraiTag(QStringView texto, QStringView tag)
{
    // Both tags are built once; the text itself is searched in place, without a lowered copy.
    QString abre;
    abre.reserve(tag.size() + 3);
    abre += u'<';
    abre += tag;
    abre += u'>';
    QString fecha;
    fecha.reserve(tag.size() + 3);
    fecha += u"</";
    fecha += tag;
    fecha += u'>';

    // Positions counted from 1, 0 when absent, as the record format defines them.
    const qsizetype p = indexOfFoldedAZ(texto, abre) + 1;
    const qsizetype q = indexOfFoldedAZ(texto, fecha) + 1;
    // For "<a>xy</a>" and tag "a": p = 1, q = 6, s = 4, n = 2, giving "xy".
    const qsizetype s = p + tag.size() + 2;
    const qsizetype n = q - s;
    // A missing closing tag leaves q at 0 and n negative, so it gives the same empty result as an
    // empty element.
    if (n <= 0)
        return {};
    return texto.mid(s - 1, n).toString();
}

void appendElement(QString& record, QStringView tag, QStringView value)
{
    record += u'<';
    record += tag;
    record += u'>';
    record += value;
    record += u"</";
    record += tag;
    record += u'>';
}

} // namespace topdata
