#pragma once

#include "app/falhas.h"

#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>

namespace topdata {

// Draws the history's failure lines in red and its alert lines in dark orange on pale yellow, both
// bold, so they stand out among the others; the text itself, and the daily file, stay as logged. A
// line's kind is the one its message was made with (app/falhas.h), kept with its block.
class DestaqueHistorico final : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit DestaqueHistorico(QTextDocument* historico);

    // The line of `bloco` is of this kind.
    void marca(QTextBlock bloco, TipoMensagem tipo);

    static QTextCharFormat formatoFalha();
    static QTextCharFormat formatoAlerta();

protected:
    void highlightBlock(const QString& text) override;
};

} // namespace topdata
