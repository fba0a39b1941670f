// Field formatting on the way to the clock: a name keeps only A-Z and blanks, 52 at most; the
// displayed name is one word of A-Z, 16 at most; a password is always 4 digits, its own digits
// left-padded with zeros;
// field names match without regard to case; any other field passes unchanged.

#include "fuzzinput.h"

#include "clock/tftopdata.h"

#include <algorithm>

using namespace topdata;
using namespace topdata::fuzz;

namespace {

bool soLetras(const QString& s, bool espacos)
{
    for (QChar c : s)
        if (!((c >= u'A' && c <= u'Z') || (espacos && c == u' ')))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Entrada in(data, size);
    const QString valor = in.text();
    const QString campo = in.text();

    const QString nome = TfTopData::FormataCampo(QStringLiteral("Nome"), valor);
    confere(soLetras(nome, true) && nome.size() <= std::min<qsizetype>(valor.size(), 52),
            "Nome has other characters or grew", valor);
    confere(nome == TfTopData::FormataCampo(QStringLiteral("nOMe"), valor), "field names depend on case", valor);

    const QString exibe = TfTopData::FormataCampo(QStringLiteral("NomeExibe"), valor);
    confere(soLetras(exibe, false) && exibe.size() <= 16, "NomeExibe is not one word of A-Z", valor);

    const QString senha = TfTopData::FormataCampo(QStringLiteral("Senha"), valor);
    bool digitos = senha.size() == 4;
    for (QChar c : senha)
        digitos = digitos && c >= u'0' && c <= u'9';
    confere(digitos && senha == TfTopData::FormataCampo(QStringLiteral("Senha"), senha),
            "Senha is not a fixed run of digits", valor + "\n" + senha);

    const QString dobrado = campo.toUpper();
    if (dobrado != u"NOME" && dobrado != u"NOMEEXIBE" && dobrado != u"SENHA")
        confere(TfTopData::FormataCampo(campo, valor) == valor, "another field was changed", campo + "\n" + valor);
    return 0;
}
