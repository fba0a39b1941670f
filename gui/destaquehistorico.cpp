#include "gui/destaquehistorico.h"

#include "app/falhas.h"

namespace topdata {

DestaqueHistorico::DestaqueHistorico(QTextDocument* historico)
    : QSyntaxHighlighter(historico)
{
}

QTextCharFormat DestaqueHistorico::formatoFalha()
{
    QTextCharFormat f;
    f.setForeground(QColor(0xb0, 0x00, 0x20));
    f.setFontWeight(QFont::Bold);
    return f;
}

QTextCharFormat DestaqueHistorico::formatoAlerta()
{
    QTextCharFormat f;
    f.setForeground(QColor(0x8a, 0x4b, 0x00));
    f.setBackground(QColor(0xff, 0xf1, 0xb8));
    f.setFontWeight(QFont::Bold);
    return f;
}

void DestaqueHistorico::highlightBlock(const QString& text)
{
    switch (tipoDaLinha(text)) {
    case TipoMensagem::Falha:
        setFormat(0, int(text.size()), formatoFalha());
        break;
    case TipoMensagem::Alerta:
        setFormat(0, int(text.size()), formatoAlerta());
        break;
    case TipoMensagem::Comum:
        break;
    }
}

} // namespace topdata
