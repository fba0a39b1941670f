/*
 * Keeps each line's kind as the user state of its text block, which marca writes and
 * highlightBlock reads back to pick a whole-line format, so the colours return whenever Qt
 * highlights the block again.
 */
#include "gui/destaquehistorico.h"

namespace topdata {

DestaqueHistorico::DestaqueHistorico(QTextDocument* historico)
    : QSyntaxHighlighter(historico)
{
}

void DestaqueHistorico::marca(QTextBlock bloco, TipoMensagem tipo)
{
    // Set before the rehighlight, which calls highlightBlock: the other way round the line would
    // be drawn by its old state, -1 if never marked.
    bloco.setUserState(int(tipo));
    rehighlightBlock(bloco);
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
    // A block never marked (-1) is an ordinary line.
    switch (currentBlockState() < 0 ? TipoMensagem::Comum : TipoMensagem(currentBlockState())) {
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
