#include "app/activitylog.h"

#include "app/cp1252.h"

#include <QFile>

namespace topdata {

QString historyLine(const QDateTime& time, const QString& message)
{
    QString linha = time.toString(QStringLiteral("hh:mm:ss,zzz")) + QStringLiteral(" - ") + message;
    for (QChar& c : linha) {
        const QChar::Category categoria = c.category();
        if (categoria == QChar::Other_Control || categoria == QChar::Separator_Line ||
            categoria == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return linha;
}

void appendToDailyLog(const QString& folder, const QDateTime& time, const QString& line)
{
    QFile file(folder + QStringLiteral("log_") + time.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return; // a log that cannot be written never stops the caller
    file.write(toCp1252(line) + "\r\n");
}

} // namespace topdata
