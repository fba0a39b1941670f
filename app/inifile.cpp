/*
 * Reads settings from an INI file by section and key. The text comes from readText, which checks,
 * reads and decodes the file, or from the snapshot that fotografia stored; lookup then scans it
 * line by line. Without a snapshot each read opens and parses the file again, so two reads may see
 * different contents. The typed reads build on value(): an integer is parsed as qint64 and then
 * held to int, and a boolean is that integer tested against zero.
 */
#include "app/inifile.h"

#include "app/cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <limits>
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
    // Tested first because neither 0xFF nor 0xFE can occur in valid UTF-8; mid(2) drops the mark
    // itself.
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")) {
        QStringDecoder utf16(bytes.startsWith("\xff\xfe") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return utf16.decode(bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // UTF-8 goes before Windows-1252 because it can fail: a "ç" saved as the single byte 0xE7
    // before a plain letter is an error here, while the reverse mistake would pass as odd
    // characters.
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
    // O_NONBLOCK lets the open return at once if the path has become a FIFO since the check above.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0)
        return recusa(QString::fromLocal8Bit(std::strerror(errno)));
    // Asked of the open descriptor, not of the path, so the answer is about the very file that
    // will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return recusa(QStringLiteral("não é um arquivo comum"));
    }
    // From here QFile closes the descriptor; if this open fails, it is still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return recusa(file.errorString());
    }
#else
    if (!file.open(QIODevice::ReadOnly))
        return recusa(file.errorString());
#endif
    // One byte past the limit is asked for, so a file that grew after the size check shows itself
    // as too large instead of being cut short.
    const QByteArray bytes = file.read(IniFile::kTamanhoMaximo + 1);
    if (file.error() != QFileDevice::NoError)
        return recusa(file.errorString());
    if (bytes.size() > IniFile::kTamanhoMaximo)
        return recusa(QStringLiteral("maior que %1 bytes").arg(IniFile::kTamanhoMaximo));
    QString text = decode(bytes);
    // Plain letters in UTF-16 carry a zero byte each, which UTF-8 accepts as a character, so
    // decoding alone does not catch this.
    if (text.contains(QChar(0)))
        return recusa(QStringLiteral("conteúdo ilegível (bytes nulos: UTF-16 sem marca de ordem de bytes?)"));
    // A mark left in front would keep the first line from starting with "[", and its section would
    // not be found.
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
        // Also takes off the carriage return that Windows line ends leave after the split.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // For "[Rede]" the bracket closes at 5 and four characters are taken from 1; without a
            // closing bracket the rest of the line is the name.
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // A section that appears twice is searched in both places, and the first matching key
            // wins.
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        // The first "=" splits the line, so "a=b=c" gives "b=c"; a line without one is skipped.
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
    // A key present with nothing after "=" gives an empty text, not the default.
    return value(section, key).value_or(defaultValue);
}

std::optional<IniFile> IniFile::fotografia(QString* motivo) const
{
    // A snapshot of a snapshot reuses the text it holds and does not touch the file.
    std::optional<QString> text = m_texto ? m_texto : readText(m_path, motivo);
    if (!text)
        return std::nullopt;
    IniFile copia(m_path);
    copia.m_texto = std::move(text);
    return copia;
}

bool IniFile::parseNumber(const QString& text, qint64* value)
{
    QStringView t = QStringView(text).trimmed();
    bool negativo = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negativo = t.front() == u'-';
        t = t.mid(1);
    }
    int base = 10;
    // The sign is already off, so "-0x10" reads as -16; a bare "0x" stays decimal and is refused
    // at the "x".
    if (t.size() > 2 && t.front() == u'0' && (t[1] == u'x' || t[1] == u'X')) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty())
        return false;
    // Accumulated as a magnitude that stops at the first value past qint64's ends, so a number of any
    // length lands on the nearest end instead of wrapping round to another value.
    constexpr quint64 kTeto = quint64(std::numeric_limits<qint64>::max()) + 1;
    quint64 magnitude = 0;
    for (const QChar c : t) {
        const int digito = c.isDigit() && c.unicode() < 0x80 ? c.unicode() - '0'
                           : base == 16 && c.unicode() >= 'a' && c.unicode() <= 'f' ? c.unicode() - 'a' + 10
                           : base == 16 && c.unicode() >= 'A' && c.unicode() <= 'F' ? c.unicode() - 'A' + 10
                                                                                    : -1;
        if (digito < 0)
            return false;
        // Dividing first keeps the product from overflowing: at 922337203685477580, a digit 8
        // lands exactly on kTeto and a 9 is held there. Later digits are still checked, so a
        // letter after a huge number is refused.
        if (magnitude < kTeto)
            magnitude = magnitude > (kTeto - quint64(digito)) / quint64(base) ? kTeto
                                                                               : magnitude * quint64(base) + quint64(digito);
    }
    qint64 n = 0;
    // A magnitude of kTeto has no positive qint64 to negate, so the minimum is given directly.
    if (negativo)
        n = magnitude >= kTeto ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    else
        n = magnitude >= kTeto ? std::numeric_limits<qint64>::max() : qint64(magnitude);
    if (value)
        *value = n;
    return true;
}

bool IniFile::parseInteger(const QString& text, int* value)
{
    qint64 n = 0;
    if (!parseNumber(text, &n))
        return false;
    // 3000000000 becomes 2147483647.
    if (value)
        *value = int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return true;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    int n = defaultValue;
    const std::optional<QString> v = value(section, key);
    return v && parseInteger(*v, &n) ? n : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // A word such as "true" is not a number and gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

} // namespace topdata
