/*
 * Settles the settings folder first, then the data and log folders, which fall back on the
 * settings folder unless the executable is in the installed location.
 */
#include "app/pastas.h"

#include <QDir>

namespace topdata {

namespace {
QString comBarra(const QString& pasta)
{
    // cleanPath drops a trailing slash but leaves the root as "/", so a slash is added only where
    // missing; a relative path is taken from the current directory.
    QString p = QDir::cleanPath(QDir(pasta).absolutePath());
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

QString daVariavel(const char* nome, const QString& senao)
{
    const QString v = qEnvironmentVariable(nome);
    return comBarra(v.isEmpty() ? senao : v);
}
} // namespace

Pastas pastasDoPrograma(const QString& pastaExecutavel, const QString& configuracaoDada)
{
    const bool instalado = QDir::cleanPath(pastaExecutavel) == QLatin1String(kPastaProgramasInstalados);
    QString configuracao = pastaExecutavel;
    if (!configuracaoDada.isEmpty())
        configuracao = configuracaoDada;
    else if (instalado)
        configuracao = QString::fromLatin1(kPastaConfiguracaoInstalada);
    Pastas p;
    // A folder given by the caller wins over the environment variable.
    p.configuracao = configuracaoDada.isEmpty() ? daVariavel(kVariavelConfiguracao, configuracao)
                                                 : comBarra(configuracaoDada);
    const QString aoLado = instalado ? QString() : p.configuracao;
    p.dados = daVariavel(kVariavelDados, instalado ? QString::fromLatin1(kPastaDadosInstalada) : aoLado);
    p.logs = daVariavel(kVariavelLogs, instalado ? QString::fromLatin1(kPastaLogsInstalada) : aoLado);
    return p;
}

} // namespace topdata
