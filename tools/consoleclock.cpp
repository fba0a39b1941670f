/*
 * Moves text between clocks, files and the terminal: collected lines go out to a stream, input
 * files come in as lists of lines, and untrusted characters and passwords are masked before
 * display. Both escaping functions ask the same category test which characters to rewrite, and
 * differ in the notation they write. Password hiding goes through one routine that is given the
 * element names. Apart from the host's counter and stream, nothing keeps state between calls.
 */
#include "consoleclock.h"

#include "clock/taggedtext.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace topdata {

// The flush comes before the status check because the stream buffers: a failed write shows up only
// once the text is pushed out. The counter also includes a line whose write failed.
Gravacao PrintingCollectionHost::ImportaAfd(const QString& linha)
{
    m_out << escapaControles(linha) << '\n';
    m_out.flush();
    ++m_printed;
    return m_out.status() == QTextStream::Ok ? Gravacao::Gravado : Gravacao::Recusado;
}

namespace {

// Opens a named input file for reading only when it is a regular file. A FIFO or a device is checked on
// the opened descriptor without blocking, so one put in the file's place meanwhile is refused too.
bool abreArquivoComum(QFile& arquivo, const QString& caminho, QString& erro)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(caminho).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        erro = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        erro = QStringLiteral("não é um arquivo comum");
        return false;
    }
    // On success the QFile owns the descriptor and closes it; until then each failing path has to
    // close it itself.
    if (!arquivo.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        erro = arquivo.errorString();
        return false;
    }
    return true;
#else
    if (QFileInfo(caminho).exists() && !QFileInfo(caminho).isFile()) {
        erro = QStringLiteral("não é um arquivo comum");
        return false;
    }
    arquivo.setFileName(caminho);
    if (!arquivo.open(QIODevice::ReadOnly)) {
        erro = arquivo.errorString();
        return false;
    }
    return true;
#endif
}

// Tab, CR and LF are control characters too, so they count as escapable here.
bool ehEscapado(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

// Appends to the list without clearing it, and a file with only blank lines still succeeds.
// Standard input skips the regular-file check, so a pipe works there.
bool lerLinhasEntrada(const QString& caminho, QStringList& linhas, QString& erro)
{
    QFile arquivo;
    QString motivo;
    const bool aberto = caminho == QLatin1String("-") ? arquivo.open(stdin, QIODevice::ReadOnly)
                                                      : abreArquivoComum(arquivo, caminho, motivo);
    if (!aberto) {
        erro = QStringLiteral("não foi possível ler %1: %2")
                   .arg(caminho, motivo.isEmpty() ? arquivo.errorString() : motivo);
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

QString escapaControles(QStringView campo)
{
    QString t;
    t.reserve(campo.size());
    for (const char32_t c : campo.toUcs4()) {
        if (!ehEscapado(c))
            t += QString::fromUcs4(&c, 1);
        else if (c < 0x100)
            t += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else
            t += QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    return t;
}

QByteArray escapaControlesJson(const QByteArray& json)
{
    const QString texto = QString::fromUtf8(json);
    QString t;
    t.reserve(texto.size());
    for (const QChar c : texto) {
        // C0 and the JSON structure's own line ends are JSON's business: a raw one here is layout.
        if (c.unicode() >= 0x20 && ehEscapado(c.unicode()))
            t += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            t += c;
    }
    return t.toUtf8();
}

// The list must not be empty, as its first and last names bound the hidden span. With the opening
// tag at 10 and the last 8-character closing tag at 25, positions 10 to 32 are replaced.
QString ocultaElementos(const QString& registro, const QStringList& tags)
{
    const qsizetype inicio = registro.indexOf(QLatin1Char('<') + tags.first() + QLatin1Char('>'));
    if (inicio < 0)
        return registro;
    const QString fecha = QLatin1String("</") + tags.last() + QLatin1Char('>');
    const qsizetype ultimo = registro.lastIndexOf(fecha);
    // Without a closing tag after the first opening one, everything from there on is hidden.
    const qsizetype fim = ultimo >= inicio ? ultimo + fecha.size() : registro.size();
    // The mask has a fixed width, so it does not reveal a password's length.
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
