#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace topdata {

// Draws the history's failure lines in red and its "ALERTA: " lines in dark orange on pale yellow,
// both bold, so they stand out among the others; the text itself, and the daily file, stay as
// logged (app/falhas.h tells the kinds apart).
class DestaqueHistorico final : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit DestaqueHistorico(QTextDocument* historico);

    static QTextCharFormat formatoFalha();
    static QTextCharFormat formatoAlerta();

protected:
    void highlightBlock(const QString& text) override;
};

} // namespace topdata
