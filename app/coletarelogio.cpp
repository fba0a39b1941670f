#include "app/tfmmain.h"

namespace topdata {

void TfmMain::ColetaRelogio() {}

QString TfmMain::SomenteNumeros(const QString& texto)
{
    QString digitos;
    for (const QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digitos += c;
    return digitos;
}

} // namespace topdata
