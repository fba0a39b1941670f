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
// lines left out. Returns false with `erro` set when the file cannot be read.
bool lerLinhasEntrada(const QString& caminho, QStringList& linhas, QString& erro);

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
