#include "consoleclock.h"

#include "clock/taggedtext.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace topdata {

Gravacao PrintingCollectionHost::ImportaAfd(const QString& linha)
{
    m_out << linha << '\n';
    m_out.flush();
    ++m_printed;
    return m_out.status() == QTextStream::Ok ? Gravacao::Gravado : Gravacao::Recusado;
}

void PrintingCollectionHost::processEvents()
{
    QCoreApplication::processEvents();
}

void PrintingCollectionHost::sleepMs(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

bool lerLinhasEntrada(const QString& caminho, QStringList& linhas, QString& erro)
{
    QFile arquivo;
    const bool aberto = caminho == QLatin1String("-")
                            ? arquivo.open(stdin, QIODevice::ReadOnly)
                            : (arquivo.setFileName(caminho), arquivo.open(QIODevice::ReadOnly));
    if (!aberto) {
        erro = QStringLiteral("não foi possível ler %1: %2").arg(caminho, arquivo.errorString());
        return false;
    }
    const QString texto = QString::fromUtf8(arquivo.readAll());
    for (QStringView linha : QStringView(texto).split(u'\n')) {
        if (linha.endsWith(u'\r'))
            linha.chop(1);
        if (!linha.trimmed().isEmpty())
            linhas << linha.toString();
    }
    return true;
}

QString ocultaSenhas(QString registro)
{
    for (const QString tag :
         {QStringLiteral("SenhaComunicacao"), QStringLiteral("SenhaBiometria"), QStringLiteral("SenhaPendrive")}) {
        const QString valor = ExtraiTag(registro, tag);
        if (valor.isEmpty())
            continue;
        const QString abre = QLatin1Char('<') + tag + QLatin1Char('>');
        const QString fecha = QLatin1String("</") + tag + QLatin1Char('>');
        registro.replace(abre + valor + fecha, abre + QStringLiteral("********") + fecha);
    }
    return registro;
}

} // namespace topdata
