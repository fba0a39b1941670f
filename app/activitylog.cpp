#include "app/activitylog.h"

#include "app/cp1252.h"

#include <QFile>

namespace topdata {

QString historyLine(const QDateTime& time, const QString& message)
{
    return time.toString(QStringLiteral("hh:mm:ss,zzz")) + QStringLiteral(" - ") + message;
}

void appendToDailyLog(const QString& folder, const QDateTime& time, const QString& line)
{
    QFile file(folder + QStringLiteral("log_") + time.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return; // a log that cannot be written never stops the caller
    file.write(toCp1252(line) + "\r\n");
}

} // namespace topdata
