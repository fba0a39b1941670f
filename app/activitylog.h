#pragma once

#include <QDateTime>
#include <QString>

namespace topdata {

// A history line: the local time as hh:mm:ss,zzz, " - ", then the message unchanged.
QString historyLine(const QDateTime& time, const QString& message);

// Appends a line to the day's file "log_yyyy-mm-dd.txt" in `folder` (which ends with a
// separator), in Windows-1252 with CR LF, creating the file when missing. The file is opened
// and closed for this line alone; any error is ignored.
void appendToDailyLog(const QString& folder, const QDateTime& time, const QString& line);

} // namespace topdata
