/*
 * Builds one history line and appends it to a text file chosen by the line's own date. The
 * formatter and the appender are independent: the caller passes the finished line together with
 * the same time, so that the stamp and the file's date agree. Failures come back as text holding
 * the path and the system's reason.
 */
#include "app/activitylog.h"

#include "app/cp1252.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace topdata {

QString linhaDoHistorico(const QDateTime& time, const QString& message)
{
    // Local 14:03:07.045 with message "ok" gives "14:03:07,045 - ok".
    QString linha = time.toLocalTime().toString(QStringLiteral("hh:mm:ss,zzz")) + QStringLiteral(" - ") + message;
    for (QChar& c : linha) {
        const QChar::Category categoria = c.category();
        if (categoria == QChar::Other_Control || categoria == QChar::Separator_Line ||
            categoria == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return linha;
}

// At UTC-3, a time of 02:30 UTC on the 10th belongs to the file of the 9th.
QString dailyLogPath(const QString& folder, const QDateTime& time)
{
    // The local date of the line, whenever it is written (a side-by-side cycle's lines wait for their block).
    return folder + QStringLiteral("log_") + time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".txt");
}

QString appendToDailyLog(const QString& folder, const QDateTime& time, const QString& line)
{
    // Text and line ending share one buffer, so a single append carries the whole line.
    const QByteArray bytes = toCp1252(line) + "\r\n";
    const QString path = dailyLogPath(folder, time);
#ifdef Q_OS_UNIX
    // O_NOFOLLOW: a link planted in the file's place is refused; O_NONBLOCK: a FIFO does not hold us.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0640);
    if (fd < 0)
        return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    // The type is checked on the open descriptor, not the path, so it describes the very file
    // written to.
    struct stat st {};
    QString erro;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        erro = path + QStringLiteral(": não é um arquivo comum");
    else if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        erro = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return erro;
#else
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return path + QStringLiteral(": ") + file.errorString();
    if (file.write(bytes) != bytes.size())
        return path + QStringLiteral(": ") + file.errorString();
    return QString();
#endif
}

} // namespace topdata
