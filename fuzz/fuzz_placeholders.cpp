// Named placeholders made positional: no placeholder is left outside quoted text, every name is a
// placeholder's, and putting the names back where the '?' stand gives the statement unchanged.

#include "fuzzinput.h"

#include "db/database.h"

using namespace topdata;
using namespace topdata::fuzz;

namespace {

bool inicioDeNome(QChar c)
{
    return c.isLetter() || c == u'_';
}

// Whether a ':' that starts a name stands outside '…', "…" and […] in `sql`; "::" is a cast.
bool sobrouMarcador(const QString& sql)
{
    QChar fecha;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!fecha.isNull()) {
            if (c == fecha) {
                if (i + 1 < sql.size() && sql.at(i + 1) == fecha)
                    ++i;
                else
                    fecha = QChar();
            }
        } else if (c == u'\'' || c == u'"') {
            fecha = c;
        } else if (c == u'[') {
            fecha = u']';
        } else if (c == u':' && i + 1 < sql.size() && sql.at(i + 1) == u':') {
            ++i;
        } else if (c == u':' && i + 1 < sql.size() && inicioDeNome(sql.at(i + 1))) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList nomes;
    const QString posicional = Database::toPositional(sql, &nomes);
    confere(!sobrouMarcador(posicional), "a placeholder is left outside quotes", sql + "\n" + posicional);
    for (const QString& nome : nomes) {
        bool ok = nome.size() >= 2 && nome.front() == u':' && inicioDeNome(nome.at(1));
        for (QChar c : nome.mid(1))
            ok = ok && (c.isLetterOrNumber() || c == u'_');
        confere(ok, "not a placeholder's name", nome);
    }
    if (sql.contains(u'?'))
        return 0; // a '?' of the statement's own could not be told from ours below
    QString devolvido;
    qsizetype k = 0;
    for (QChar c : posicional) {
        if (c != u'?') {
            devolvido += c;
            continue;
        }
        confere(k < nomes.size(), "more '?' than names", sql);
        devolvido += nomes.at(k++);
    }
    confere(k == nomes.size() && devolvido == sql, "names put back do not give the statement",
            sql + "\n" + posicional + "\n" + nomes.join(u' '));
    return 0;
}
