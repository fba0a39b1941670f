#pragma once

// What a clock-window operation needs around it when it runs from a terminal, beside the headless
// clock window of standins/: a collection host that prints each collected line instead of storing it.

#include "standins/pumpinghost.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace topdata {

class PrintingCollectionHost final : public PumpingCollectionHost {
public:
    explicit PrintingCollectionHost(QTextStream& out)
        : m_out(out)
    {
    }

    Gravacao ImportaAfd(const QString& linha) override;

    int printed() const { return m_printed; }

private:
    QTextStream& m_out;
    int m_printed = 0;
};

// The lines of an input file, as a caller places them in Memo1: CR LF or LF line ends, blank
// lines left out. Returns false with `erro` set when the file cannot be read or is not a regular file
// (a FIFO or a device would block for ever or never end); "-" is standard input.
bool lerLinhasEntrada(const QString& caminho, QStringList& linhas, QString& erro);

// A field from a clock or the database as it may go to a terminal: every control character (C0, DEL,
// C1), format character (bidirectional overrides, zero-width ones) and line or paragraph separator
// written as \xHH or \u{HHHH}, so no escape sequence reaches the terminal and no field splits a line.
// Everything else, a backslash included, is left as it is.
QString escapaControles(QStringView campo);
// The same for JSON text: the characters JSON itself lets through raw (DEL, C1, format characters,
// separators) written as \uHHHH, so the document stays valid and means the same.
QByteArray escapaControlesJson(const QByteArray& json);

// The record with the consecutive elements `tags` (in their order in the record) shown as
// asterisks. They are hidden by position: everything from the first opening tag of the first
// to the last closing tag of the last is replaced, so a value that holds a closing tag of its
// own is hidden whole (a neighbour holding such a tag only hides more). A record without the
// first element is returned unchanged.
QString ocultaElementos(const QString& registro, const QStringList& tags);

// The settings record with its three passwords hidden.
QString ocultaSenhas(const QString& registro);
// An employee record of the clock's list with its keypad password hidden.
QString ocultaSenhaEmpregado(const QString& registro);

} // namespace topdata
