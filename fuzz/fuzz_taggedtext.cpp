// The tagged-text reader: whatever the text, what it reads is a piece of that text; an element
// written with appendElement reads back unchanged, whatever the letter case of the tag asked for;
// the A-Z folded search finds what a plain search of the folded texts finds.

#include "fuzzinput.h"

#include "clock/taggedtext.h"

using namespace topdata;
using namespace topdata::fuzz;

namespace {

QString dobraAZ(QString s)
{
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return s;
}

QString semMenor(QString s)
{
    return s.remove(QLatin1Char('<'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Entrada in(data, size);
    const QString texto = in.text();
    const QString tag = in.text();
    const QString valor = in.text();
    const QString resto = in.text();

    // Any text, any tag: the value read is found in the text.
    const QString lido = ExtraiTag(texto, tag);
    confere(texto.contains(lido), "ExtraiTag returned text that is not in its input", texto + "\n" + tag);

    // The folded search agrees with a plain search of both texts folded.
    confere(indexOfFoldedAZ(texto, tag) == (tag.isEmpty() ? 0 : dobraAZ(texto).indexOf(dobraAZ(tag))),
            "indexOfFoldedAZ disagrees with a search of the folded texts", texto + "\n" + tag);

    // Round trip: a record of other elements (no '<' in them), then ours, then text without '<'.
    QString nome;
    for (QChar c : tag)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            nome += c;
    if (nome.isEmpty())
        return 0;
    QString registro;
    appendElement(registro, u"Outro", semMenor(texto));
    appendElement(registro, nome, semMenor(valor));
    registro += semMenor(resto);
    for (const QString& pedido : {nome, nome.toUpper(), nome.toLower()})
        confere(ExtraiTag(registro, pedido) == semMenor(valor) || nome.compare(u"Outro", Qt::CaseInsensitive) == 0,
                "an element written does not read back", registro + "\n" + pedido);
    return 0;
}
