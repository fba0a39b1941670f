// Names and keypad passwords shaped into the form a clock accepts.

#include "clock/tftopdata.h"

namespace topdata {

namespace {

constexpr qsizetype kTamanhoNome = 52;
constexpr qsizetype kTamanhoNomeExibicao = 16;
constexpr qsizetype kDigitosSenha = 4;

// Only a to z change; accented and other letters stay as they are.
QString maiusculasAZ(QStringView texto)
{
    QString saida(texto.size(), Qt::Uninitialized);
    QChar* out = saida.data();
    for (QChar c : texto)
        *out++ = (c >= u'a' && c <= u'z') ? QChar(char16_t(c.unicode() - (u'a' - u'A'))) : c;
    return saida;
}

// Every character up to U+0020 (space and control characters) off both ends.
QStringView aparado(QStringView texto)
{
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    while (inicio < fim && texto[inicio].unicode() <= 0x20)
        ++inicio;
    while (fim > inicio && texto[fim - 1].unicode() <= 0x20)
        --fim;
    return texto.mid(inicio, fim - inicio);
}

// Upper-cased, then reduced to spaces and the letters A to Z.
QString somenteLetrasEEspacos(QStringView texto)
{
    QString saida;
    saida.reserve(texto.size());
    for (QChar c : maiusculasAZ(texto))
        if (c == u' ' || (c >= u'A' && c <= u'Z'))
            saida += c;
    return saida;
}

} // namespace

QString TfTopData::FormataCampo(const QString& Campo, const QString& Valor)
{
    const QString campo = maiusculasAZ(Campo);
    if (campo == u"NOME")
        return somenteLetrasEEspacos(QStringView(Valor).left(kTamanhoNome));

    if (campo == u"NOMEEXIBE") {
        QStringView nome = aparado(Valor);
        const qsizetype espaco = nome.indexOf(u' ');
        if (espaco >= 0)
            nome = nome.left(espaco);
        return somenteLetrasEEspacos(nome.left(kTamanhoNomeExibicao));
    }

    if (campo == u"SENHA") {
        QString senha;
        for (QChar c : aparado(Valor).left(kDigitosSenha))
            if (c >= u'0' && c <= u'9')
                senha += c;
        return QString(kDigitosSenha - senha.size(), u'0') + senha;
    }

    return Valor;
}

} // namespace topdata
