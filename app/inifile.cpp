#include "app/inifile.h"

#include "app/cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace topdata {

namespace {

// Windows saves "Unicode" text as UTF-16 with a byte order mark.
QString decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")) {
        QStringDecoder utf16(bytes.startsWith("\xff\xfe") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return utf16.decode(bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromCp1252(bytes);
}

// The file's text; nothing, with the reason, when it cannot be read. A FIFO or a device is never
// opened for reading (that could wait for ever), and a file that changes into one between the check
// and the opening is refused too.
std::optional<QString> readText(const QString& path, QString* motivo)
{
    const auto recusa = [&](const QString& m) {
        if (motivo)
            *motivo = m;
        return std::optional<QString>();
    };
    const QFileInfo info(path);
    if (!info.exists())
        return recusa(QStringLiteral("arquivo não encontrado"));
    if (!info.isFile())
        return recusa(QStringLiteral("não é um arquivo comum"));
    if (info.size() > IniFile::kTamanhoMaximo)
        return recusa(QStringLiteral("maior que %1 bytes").arg(IniFile::kTamanhoMaximo));
    QFile file(path);
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0)
        return recusa(QString::fromLocal8Bit(std::strerror(errno)));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return recusa(QStringLiteral("não é um arquivo comum"));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return recusa(file.errorString());
    }
#else
    if (!file.open(QIODevice::ReadOnly))
        return recusa(file.errorString());
#endif
    const QByteArray bytes = file.read(IniFile::kTamanhoMaximo + 1);
    if (file.error() != QFileDevice::NoError)
        return recusa(file.errorString());
    if (bytes.size() > IniFile::kTamanhoMaximo)
        return recusa(QStringLiteral("maior que %1 bytes").arg(IniFile::kTamanhoMaximo));
    QString text = decode(bytes);
    if (text.contains(QChar(0)))
        return recusa(QStringLiteral("conteúdo ilegível (bytes nulos: UTF-16 sem marca de ordem de bytes?)"));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// The raw value of a key; nothing when the section or key is missing.
std::optional<QString> lookup(const QString& text, const QString& section, const QString& key)
{
    bool inSection = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // A value in matching quotes is given without them, as the Windows profile reader does.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    if (m_texto)
        return lookup(*m_texto, section, key);
    const std::optional<QString> text = readText(m_path, nullptr);
    return text ? lookup(*text, section, key) : std::nullopt;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

std::optional<IniFile> IniFile::fotografia(QString* motivo) const
{
    std::optional<QString> text = m_texto ? m_texto : readText(m_path, motivo);
    if (!text)
        return std::nullopt;
    IniFile copia(m_path);
    copia.m_texto = std::move(text);
    return copia;
}

bool IniFile::parseInteger(const QString& text, int* value)
{
    const QString t = text.trimmed();
    bool ok = false;
    int n = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && t.size() > 2) {
        const uint u = t.mid(2).toUInt(&ok, 16);
        n = int(u);
    } else if (!t.isEmpty() &&
               (t.front().isDigit() || t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+'))) {
        n = t.toInt(&ok, 10);
    }
    if (ok && value)
        *value = n;
    return ok;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    int n = defaultValue;
    const std::optional<QString> v = value(section, key);
    return v && parseInteger(*v, &n) ? n : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

} // namespace topdata
