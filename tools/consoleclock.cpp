#include "consoleclock.h"

#include "clock/taggedtext.h"

#include <QFile>

#include <cstdio>

namespace topdata {

Gravacao PrintingCollectionHost::ImportaAfd(const QString& linha)
{
    m_out << linha << '\n';
    m_out.flush();
    ++m_printed;
    return m_out.status() == QTextStream::Ok ? Gravacao::Gravado : Gravacao::Recusado;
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

QString ocultaElementos(const QString& registro, const QStringList& tags)
{
    const qsizetype inicio = registro.indexOf(QLatin1Char('<') + tags.first() + QLatin1Char('>'));
    if (inicio < 0)
        return registro;
    const QString fecha = QLatin1String("</") + tags.last() + QLatin1Char('>');
    const qsizetype ultimo = registro.lastIndexOf(fecha);
    // Without a closing tag after the first opening one, everything from there on is hidden.
    const qsizetype fim = ultimo >= inicio ? ultimo + fecha.size() : registro.size();
    QString oculto;
    for (const QString& tag : tags)
        appendElement(oculto, tag, u"********");
    return registro.left(inicio) + oculto + registro.mid(fim);
}

QString ocultaSenhas(const QString& registro)
{
    return ocultaElementos(registro, {QStringLiteral("SenhaComunicacao"), QStringLiteral("SenhaBiometria"),
                                      QStringLiteral("SenhaPendrive")});
}

QString ocultaSenhaEmpregado(const QString& registro)
{
    return ocultaElementos(registro, {QStringLiteral("Senha")});
}

} // namespace topdata
