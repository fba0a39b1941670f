// The settings reader: whatever the file holds, a value read is one line's text; a key written
// under its section reads back as written (blanks around it and one pair of matching quotes
// dropped), whatever the lines around it and the case of the names asked for; the integer rule
// reads back every decimal and hexadecimal number.

#include "fuzzinput.h"

#include "app/inifile.h"

#include <QFile>
#include <QTemporaryDir>

#include <limits>

using namespace topdata;
using namespace topdata::fuzz;

namespace {

QString arquivo()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("SISTEMA.INI"));
}

void grava(const QByteArray& bytes)
{
    QFile f(arquivo());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        falha("cannot write the settings file", arquivo());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Entrada in(data, size);
    const std::uint8_t forma = in.byte();
    const QByteArray bruto = in.bytes();
    const QString chave = in.text();
    const QString valor = in.text();
    const QString depois = in.text();

    // Any bytes: a value is never more than one line.
    grava(bruto);
    const IniFile ini(arquivo());
    const QString lido = ini.readString(QStringLiteral("config"), chave, QStringLiteral("padrão"));
    confere(!lido.contains(QLatin1Char('\n')), "a value spans lines", lido);
    int n = 0;
    if (IniFile::parseInteger(lido, &n))
        confere(n == ini.readInteger(QStringLiteral("config"), chave, n ^ 1), "readInteger disagrees with the rule");

    // Round trip of one key among other lines.
    QString nome;
    for (QChar c : chave)
        if (c.isLetterOrNumber() && c.unicode() < 0x80)
            nome += c;
    QString linha = valor;
    linha.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    if (!nome.isEmpty()) {
        QString esperado = linha.trimmed();
        if (esperado.size() >= 2 && (esperado.front() == u'"' || esperado.front() == u'\'') &&
            esperado.back() == esperado.front())
            esperado = esperado.mid(1, esperado.size() - 2);
        const QString eol = (forma & 1) ? QStringLiteral("\r\n") : QStringLiteral("\n");
        QString texto = (forma & 2) ? QStringLiteral("[outra]") + eol + nome + QStringLiteral("=x") + eol : QString();
        texto +=
            QStringLiteral(" [ Config ] ") + eol + QStringLiteral("  ") + nome + QStringLiteral(" =") + linha + eol;
        texto += depois;
        grava(texto.toUtf8());
        const QString relido = ini.readString(QStringLiteral("CONFIG"), nome.toUpper(), QStringLiteral("padrão"));
        confere(relido == esperado, "a key does not read back", texto + "\n=> " + relido);
    }

    // The integer rule reads back what it accepts in both of its forms; a hexadecimal past int's range is
    // held to it, never wrapped round to a negative number.
    const int numero = static_cast<int>(qHash(valor));
    int relido = numero ^ 1;
    confere(IniFile::parseInteger(QString::number(numero), &relido) && relido == numero, "decimal does not read back");
    const int positivo = numero & std::numeric_limits<int>::max();
    relido = positivo ^ 1;
    confere(IniFile::parseInteger(QStringLiteral(" 0X") + QString::number(positivo, 16).toUpper(), &relido) &&
                relido == positivo,
            "hexadecimal does not read back");
    relido = 0;
    confere(IniFile::parseInteger(QStringLiteral("0x") + QString::number(uint(numero) | 0x80000000u, 16), &relido) &&
                relido == std::numeric_limits<int>::max(),
            "a hexadecimal past int's range is not held to it");
    return 0;
}
