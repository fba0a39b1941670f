// Translation of the connection settings into an ODBC connection string: whatever the OLE DB string,
// user, password and server, the result is a well-formed list of our own attributes, each once, so a
// value can never leak into another attribute; and values quoted as OLE DB quotes them reach ODBC whole.

#include "fuzzinput.h"

#include "db/database.h"
#include "db/dialects/transactsql.h"

#include <QHash>
#include <QSet>

using namespace topdata;
using namespace topdata::fuzz;

namespace {

// Reads KEY={value}|bare;... as an ODBC driver does; false when the text is not well formed.
bool leOdbc(const QString& s, QHash<QString, QString>* out, QString* erro)
{
    static const QSet<QString> kChaves = {QStringLiteral("DRIVER"),      QStringLiteral("SERVER"),
                                          QStringLiteral("PORT"),        QStringLiteral("DATABASE"),
                                          QStringLiteral("UID"),         QStringLiteral("PWD"),
                                          QStringLiteral("TDS_Version"), QStringLiteral("ClientCharset")};
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype eq = s.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            return *erro = QStringLiteral("no '='"), false;
        const QString chave = s.mid(i, eq - i);
        if (!kChaves.contains(chave) || out->contains(chave))
            return *erro = QStringLiteral("unknown or repeated attribute ") + chave, false;
        i = eq + 1;
        QString valor;
        if (i < s.size() && s.at(i) == u'{') {
            ++i;
            for (;;) {
                if (i >= s.size())
                    return *erro = QStringLiteral("open brace"), false;
                if (s.at(i) == u'}') {
                    if (i + 1 < s.size() && s.at(i + 1) == u'}') {
                        valor += u'}';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                valor += s.at(i++);
            }
        } else {
            const qsizetype fim = s.indexOf(QLatin1Char(';'), i);
            valor = s.mid(i, fim < 0 ? -1 : fim - i);
            i = fim < 0 ? s.size() : fim;
        }
        out->insert(chave, valor);
        if (i < s.size()) {
            if (s.at(i) != u';')
                return *erro = QStringLiteral("text after a value"), false;
            ++i;
        }
    }
    return true;
}

// A value as OLE DB writes it: bare when that reads back, else in the quotes `estilo` picks.
QString oleDb(const QString& v, std::uint8_t estilo)
{
    // A value that starts with "=" would read as a doubled "=" of the key: it goes in quotes.
    const bool nuaPossivel = !v.isEmpty() && !v.contains(u';') && v == v.trimmed() && v.front() != u'"' &&
                             v.front() != u'\'' && v.front() != u'=';
    if (nuaPossivel && (estilo & 1))
        return v;
    const QChar aspa = (estilo & 2) ? u'\'' : u'"';
    return aspa + QString(v).replace(aspa, QString(2, aspa)) + aspa;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Entrada in(data, size);
    const std::uint8_t estilo = in.byte();
    ConnectionSettings s;
    s.odbcDriver = in.text();
    s.hostName = in.text();
    s.user = in.text();
    s.password = in.text();
    s.database = in.text();

    // Any settings: our own attributes, each once, or the ODBC string given, unchanged.
    QString texto;
    try {
        texto = odbcConnectionString(s);
    } catch (const DbError&) {
        return 0; // a badly quoted OLE DB string is refused
    }
    QHash<QString, QString> lido;
    QString erro;
    if (texto != s.database)
        confere(leOdbc(texto, &lido, &erro), "malformed ODBC string", texto + "\n" + erro);

    // Round trip: the values of an OLE DB string, each quoted or bare, reach ODBC unchanged.
    const QString servidor = QString(s.hostName).remove(u',');
    ConnectionSettings ole;
    ole.odbcDriver = QStringLiteral("ODBC Driver 17 for SQL Server");
    ole.database = QStringLiteral("Provider=SQLOLEDB.1;Data Source=") + oleDb(servidor, estilo) +
                   QStringLiteral(";Initial Catalog=") + oleDb(s.user, estilo >> 2) + QStringLiteral(";User ID=") +
                   oleDb(s.password, estilo >> 4) + QStringLiteral(";Password=") + oleDb(s.database, estilo >> 6);
    lido.clear();
    const QString traduzido = odbcConnectionString(ole);
    confere(leOdbc(traduzido, &lido, &erro), "malformed ODBC string", traduzido + "\n" + erro);
    confere(lido.value(QStringLiteral("SERVER")) == servidor, "server changed", ole.database);
    confere(lido.value(QStringLiteral("DATABASE")) == s.user, "database changed", ole.database);
    confere(lido.value(QStringLiteral("UID")) == s.password, "user changed", ole.database);
    confere(lido.value(QStringLiteral("PWD")) == s.database, "password changed", ole.database);
    return 0;
}
